// The decimal separator of the user's locale, as Qt's system locale gives it
// (from LC_ALL, LC_NUMERIC, LANG). Needs only Qt Core, so the headless
// renderer uses it as the windows do.
#pragma once

// ASCII; '.' when the locale's separator is not a single ASCII character.
char SystemDecimalSeparator();
