#pragma once

#include <optional>

namespace tarn {

// The window's pictures, by the resource ids the layout and the reports know them by; "Large"
// is the same drawing at the size of the large layout.
inline constexpr int kIconId = 128;
inline constexpr int kLogoId = 156;
inline constexpr int kLogoLargeId = 196;
inline constexpr int kFooterId = 160;
inline constexpr int kFooterLargeId = 194;
inline constexpr int kCloseId = 193;
inline constexpr int kQuestionId = 161;
inline constexpr int kQuestionLargeId = 203;
inline constexpr int kTickId = 162;
inline constexpr int kTickLargeId = 204;
inline constexpr int kSourceButtonId = 189;
inline constexpr int kSourceButtonLargeId = 205;
inline constexpr int kMinusButtonId = 191;
inline constexpr int kMinusButtonLargeId = 206;
inline constexpr int kCheckboxEmptyId = 218;
inline constexpr int kCheckboxEmptyLargeId = 220;
inline constexpr int kCheckboxTickedId = 219;
inline constexpr int kCheckboxTickedLargeId = 221;
inline constexpr int kHandCursorId = 222;

// Each picture: the drawing it is rendered from (a path in the Qt resource file) and the exact
// pixel size it is rendered at.
struct PictureResource {
    int id;
    const char* source;
    int width;
    int height;
};

inline constexpr PictureResource kPictureResources[] = {
    {kIconId, ":/svg/app_icon.svg", 256, 256},
    {kLogoId, ":/svg/logo.svg", 193, 62},
    {kLogoLargeId, ":/svg/logo.svg", 70, 22},
    {kFooterId, ":/svg/footer.svg", 1024, 60},
    {kFooterLargeId, ":/svg/footer.svg", 1536, 90},
    {kCloseId, ":/svg/close.svg", 36, 36},
    {kQuestionId, ":/svg/question.svg", 15, 15},
    {kQuestionLargeId, ":/svg/question.svg", 22, 22},
    {kTickId, ":/svg/tick.svg", 15, 15},
    {kTickLargeId, ":/svg/tick.svg", 22, 22},
    {kSourceButtonId, ":/svg/source_button.svg", 33, 33},
    {kSourceButtonLargeId, ":/svg/source_button.svg", 50, 50},
    {kMinusButtonId, ":/svg/minus_button.svg", 33, 33},
    {kMinusButtonLargeId, ":/svg/minus_button.svg", 50, 50},
    {kCheckboxEmptyId, ":/svg/checkbox_empty.svg", 21, 21},
    {kCheckboxEmptyLargeId, ":/svg/checkbox_empty.svg", 31, 31},
    {kCheckboxTickedId, ":/svg/checkbox_ticked.svg", 21, 21},
    {kCheckboxTickedLargeId, ":/svg/checkbox_ticked.svg", 31, 31},
    {163, ":/svg/guide0.svg", 316, 238},
    {164, ":/svg/guide1.svg", 300, 228},
    {165, ":/svg/guide2.svg", 473, 211},
    {166, ":/svg/guide3.svg", 264, 225},
    {167, ":/svg/guide4.svg", 465, 225},
    {168, ":/svg/guide5.svg", 320, 176},
    {169, ":/svg/guide6.svg", 571, 81},
    {195, ":/svg/guide0.svg", 474, 357},
    {197, ":/svg/guide1.svg", 450, 342},
    {198, ":/svg/guide2.svg", 709, 316},
    {199, ":/svg/guide3.svg", 396, 337},
    {200, ":/svg/guide4.svg", 697, 337},
    {201, ":/svg/guide5.svg", 480, 264},
    {202, ":/svg/guide6.svg", 856, 121},
    {kHandCursorId, ":/svg/hand_cursor.svg", 32, 32},
};

inline constexpr int kHandCursorHotX = 5;
inline constexpr int kHandCursorHotY = 0;
// The logo of the normal layout is shown scaled down to this size.
inline constexpr int kSmallLogoWidth = 47;
inline constexpr int kSmallLogoHeight = 15;

// Guide pictures of pages 0 to 6.
inline constexpr int kGuidePictureIds[7] = {163, 164, 165, 166, 167, 168, 169};
inline constexpr int kGuidePictureIdsLarge[7] = {195, 197, 198, 199, 200, 201, 202};

// The busy bar: drawn frame by frame in code (ui/busy_animation.cpp).
struct AnimationResource {
    int id;
    int width;
    int height;
    int frames;
    int frameMs;
};
inline constexpr AnimationResource kBusyAnimation{137, 363, 4, 92, 30};
inline constexpr AnimationResource kBusyAnimationLarge{215, 545, 6, 92, 30};

// The "TTF" resource: the bundled font that stands in for the Segoe UI families. Lato is
// narrower than Open Sans and close to the widths the boxes were drawn for, so every status
// line, alert headline and picker entry keeps to one line; its Light face stands in for
// Semilight.
inline constexpr int kFontResourceId = 141;
inline constexpr const char* kFontFiles[] = {
    ":/fonts/Lato-Regular.ttf",
    ":/fonts/Lato-Light.ttf",
    ":/fonts/Lato-Medium.ttf",
    ":/fonts/Lato-Bold.ttf",
};
inline constexpr const char* kBundledFontFamily = "Lato";
inline constexpr const char* kBundledLightFamily = "Lato Light";

constexpr std::optional<PictureResource> FindPicture(int id) {
    for (const PictureResource& r : kPictureResources)
        if (r.id == id) return r;
    return std::nullopt;
}

}  // namespace tarn
