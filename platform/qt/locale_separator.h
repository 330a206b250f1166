// The decimal separator of the user's locale, as Qt's system locale gives it
// (from LC_ALL, LC_NUMERIC, LANG), for the windows. plane_render, which links
// no Qt, reads it through the C library (CLibraryDecimalSeparator in
// platform/numtext.h): the same separator for every locale the system has
// installed; Qt also knows a locale by its name alone, where the C library
// gives '.' for one that is not installed.
#pragma once

// ASCII; '.' when the locale's separator is not a single ASCII character.
char SystemDecimalSeparator();
