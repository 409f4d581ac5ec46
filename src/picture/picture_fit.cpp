// The fitting rule of the picture display.
#include "picture/picture_fit.h"

#include <cmath>
#include <limits>

namespace {

// Nearest integer, halves to the even neighbour (independent of the floating-point rounding
// mode); nothing when the result leaves int32. A positive value that rounds to 0 gives 1.
std::optional<int32_t> RoundSide(long double value) {
    // The test is written negated so that NaN fails it as well; the bound is INT32_MAX + 1 so that
    // a value such as 2147483647.4 still reaches rounding.
    if (!(value >= 0.0L && value < static_cast<long double>(std::numeric_limits<int32_t>::max()) + 1.0L)) {
        return std::nullopt; // negative, too large, or not a number
    }
    long double whole = std::floor(value);
    const long double fraction = value - whole;
    // Halves go to the even neighbour: 2.5 has whole 2, which is even, so it stays 2, while 3.5
    // has odd whole 3 and becomes 4.
    if (fraction > 0.5L || (fraction == 0.5L && std::fmod(whole, 2.0L) != 0.0L)) {
        whole += 1.0L;
    }
    // Rounding can step past the range: 2147483647.5 rounds up to 2147483648.
    if (whole > static_cast<long double>(std::numeric_limits<int32_t>::max())) {
        return std::nullopt;
    }
    // A positive value below one half, such as 0.3, rounds to 0 and is returned as 1.
    return whole < 1.0L ? 1 : static_cast<int32_t>(whole);
}

} // namespace

std::optional<BitmapSize> FitPicture(double imageWidth, double imageHeight, int32_t boxWidth, int32_t boxHeight,
                                     bool keepAspect) {
    if (boxWidth < 0 || boxHeight < 0 || (keepAspect && (boxWidth == 0 || boxHeight == 0))) {
        return std::nullopt;
    }
    if (!std::isfinite(imageWidth) || !std::isfinite(imageHeight) || !(imageWidth > 0) || !(imageHeight > 0)) {
        return std::nullopt;
    }
    const long double iw = imageWidth;
    const long double ih = imageHeight;
    BitmapSize size{boxWidth, boxHeight};
    // A zero box side takes the picture's own side, so 800.4 becomes 800.
    if (size.width == 0) {
        const auto side = RoundSide(iw);
        if (!side) {
            return std::nullopt;
        }
        size.width = *side;
    }
    if (size.height == 0) {
        const auto side = RoundSide(ih);
        if (!side) {
            return std::nullopt;
        }
        size.height = *side;
    }
    // Example: a 1000 x 400 picture in the 327 x 355 box gives rw 3.06 and rh 1.13, and 327 <
    // 1000, so the height becomes 400 / 3.06 = 130.8, which rounds to 131. A 100 x 50 picture
    // changes nothing and is stretched to 327 x 355.
    if (keepAspect) {
        const long double rw = iw / size.width;
        const long double rh = ih / size.height;
        if (rw > rh) {
            if (size.width < iw) {
                const auto side = RoundSide(ih / rw);
                if (!side) {
                    return std::nullopt;
                }
                size.height = *side;
            }
        } else if (size.height < ih) {
            // Example: 400 x 1000 gives rh = 1000 / 355 = 2.817 and width 400 / 2.817 = 142.
            const auto side = RoundSide(iw / rh);
            if (!side) {
                return std::nullopt;
            }
            size.width = *side;
        }
    }
    return size;
}
