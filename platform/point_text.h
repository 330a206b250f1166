// The point a pixel stands for, as the windows show it beside the pointer:
// its real and imaginary part with the decimal separator of the user's
// locale and as many digits as the picture's pixel spacing asks for, so that
// the points of two neighbouring pixels never read the same.
#pragma once

#include <optional>
#include <string>

// How many significant digits a value of its type can carry: a double is
// told from every other double with 17, an extended value with 21. More
// digits would only write out the binary value's decimal tail.
enum class PointPrecision { Double = 17, Extended = 21 };

// The decimal places that tell apart two values `spacing` apart (a pixel's
// width in the plane): one more than the first place where the spacing
// shows; negative for places before the point (-2: hundreds suffice). A
// spacing that is zero or not finite gives none: no spacing to go by, the
// value's own precision decides.
std::optional<int> DecimalsForSpacing(long double spacing);

// `value` with DecimalsForSpacing(spacing) places, fewer when the value's
// type has no more digits to show; in the form "1,5E-25" (significant
// digits as the spacing asks for) where the plain form would need more than
// 24 places or the value has more than 15 integer digits. "-" for negative
// values; infinity and NaN, which no picture's point is, as "INF", "-INF",
// "NAN".
std::string CoordinateText(long double value, long double spacing, PointPrecision precision, char separator);

// The two lines of the pointer's box: "Re " and "Im " with the parts, a
// blank in the place of the sign of a value that has none, so that the
// digits of both lines stand one under the other in a fixed-width font.
struct PointLines {
    std::string re;
    std::string im;
};
PointLines PointText(long double re, long double im, long double spacing, PointPrecision precision, char separator);
