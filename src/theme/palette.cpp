// The two palettes with their shadow lists, and colour blending.
#include <algorithm>
#include <cmath>

#include "base/panic.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/theme/parts.hpp"

namespace tarnel_fe::theme {
namespace {

// Slots 1 … 128 as 0xRRGGBBAA, premultiplied as written.
constexpr std::uint32_t LIGHT_ROLES[ROLE_COUNT] = {
    0xF5F5F7FF, 0xECECEFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xE4E4E9FF, 0x04040524, 0xE1E1E6FF, 0x82828CFF,  // 1
    0x1660D6FF, 0xDCDCDCFF, 0xF0F0F0F0, 0x0000002E, 0xFFFFFFFF, 0x1D1D21FF, 0xB8B9C0FF, 0xF3F4F6FF,  // 9
    0x1D1D21FF, 0x5C5C66FF, 0xA3A3ACFF, 0xFFFFFFFF, 0x1660D6FF, 0x1660D6FF, 0x020A161A, 0x1660D6FF,  // 17
    0x1660D6FF, 0xFFFFFFFF, 0x1660D6FF, 0xB5300AFF, 0xC93A0CFF, 0xFFFFFFFF, 0xFDECECFF, 0x8A5700FF,  // 25
    0xB07400FF, 0xFFFFFFFF, 0xFFF4E0FF, 0x1A7544FF, 0x5C5C66FF, 0x1D4FB0FF, 0xE6ECF9FF, 0xF3F4F6FF,  // 33
    0xE4E6EAFF, 0xD3D7DDFF, 0xE2E5E9FF, 0x5C5C66FF, 0xEBEBEBEB, 0xC93A0CFF, 0x1E8A4CFF, 0x1D5BD6FF,  // 41
    0xEBEBEBEB, 0xE2E5E9FF, 0x5C5C66FF, 0x05152F38, 0x020A161A, 0x1660D6FF, 0x00000059, 0x1D1D21FF,  // 49
    0xFFFFFFFF, 0xB4B9BEFF, 0x444749FF, 0x7A93B0FF, 0x192735FF, 0xE0CFB7FF, 0x635A4EFF, 0xC8E6FFFF,  // 57
    0x5D6C79FF, 0x73777FFF, 0xE0E2E8FF, 0xA4A280FF, 0x343322FF, 0x737D8AFF, 0x090A0B14, 0x5C5C66FF,  // 65
    0x2B2E3459, 0x3D2A00FF, 0xFFC233FF, 0xFFBF2EFF, 0x73561573, 0x261C0726, 0x1F17061F, 0x16191EFF,  // 73
    0x1D5BD6FF, 0xC93A0CFF, 0x646B75FF, 0x6B7280FF, 0x0101020D, 0xE9EBEFFF, 0xC93A0CFF, 0x651D0680,  // 81
    0x06574AFF, 0xFFC233FF, 0x1660D6FF, 0x0643398C, 0x06574AFF, 0x6A1B6EFF, 0xFFFFFFFF, 0x6A1B6EFF,  // 89
    0x6A1B6EFF, 0x6A1B6EFF, 0xFFFFFFFF, 0x79230799, 0x1D1D21FF, 0x8A5700FF, 0x5A5C5D66, 0x5C5C66FF,  // 97
    0xE9EBEFFF, 0xD3D7DDFF, 0x3423004C, 0x79230799, 0xFFFFFFFF, 0x000000FF, 0xF3F4F6FF, 0x6A1B6EFF,  // 105
    0xFF5F57FF, 0xFEBC2EFF, 0x28C840FF, 0x00000024, 0xDCDCDCFF, 0x02020211, 0xFFFFFFFF, 0x0000001A,  // 113
    0x0202020E, 0xB2B2B2B2, 0x00000000, 0x1D1D21FF, 0xFFFFFFFF, 0xE6E6E6E6, 0x0505062E, 0x000000FF,  // 121
};
// A slot number has to mean the same role here as in LIGHT_ROLES, since slot() reads either
// palette by the same numbers. The compiler accepts a short list: a value dropped from one row
// moves every later slot up by one and leaves the last at zero.
constexpr std::uint32_t DARK_ROLES[ROLE_COUNT] = {
    0x1C1C1FFF, 0x222226FF, 0x18181BFF, 0x2B2B30FF, 0x303036FF, 0x22222324, 0x2E2E34FF, 0x7A7A84FF,  // 1
    0x2A62D4FF, 0x464646FF, 0x28282DF0, 0x00000066, 0x2B2C31FF, 0xF2F2F5FF, 0x4A4B52FF, 0x1E2126FF,  // 9
    0xF2F2F5FF, 0xA8A8B2FF, 0x5E5E66FF, 0xFFFFFFFF, 0x5C97FFFF, 0x2A62D4FF, 0x090F1A1A, 0x5C97FFFF,  // 17
    0x5C97FFFF, 0xFFFFFFFF, 0x5C97FFFF, 0xFF7A5CFF, 0xFF7448FF, 0x1A1200FF, 0x3A1416FF, 0xF2B33DFF,  // 25
    0xF2B33DFF, 0x1A1200FF, 0x3A2A0AFF, 0x4FC48AFF, 0xA8A8B2FF, 0x8AB8FFFF, 0x22324DFF, 0x1E2126FF,  // 33
    0x272B31FF, 0x333840FF, 0x2B2F35FF, 0xA8A8B2FF, 0x23272CEB, 0xFF7448FF, 0x4CC27EFF, 0x6AA5FFFF,  // 41
    0x282B31EB, 0x1E2126FF, 0xA8A8B2FF, 0x1A2A4747, 0x0D152424, 0x5C97FFFF, 0x00000099, 0xF2F2F5FF,  // 49
    0x16191EFF, 0xB4B9BEFF, 0x444749FF, 0x7A93B0FF, 0x192735FF, 0xE0CFB7FF, 0x635A4EFF, 0xC8E6FFFF,  // 57
    0x5D6C79FF, 0x73777FFF, 0xE0E2E8FF, 0xA4A280FF, 0x343322FF, 0x9AA4B3FF, 0x1011121A, 0xA8A8B2FF,  // 65
    0x3E434A73, 0x3D2A00FF, 0xFFC233FF, 0x6E4800FF, 0x73561573, 0x261C0726, 0x1F17061F, 0xECEEF1FF,  // 73
    0x6AA5FFFF, 0xFF7448FF, 0x9AA1ABFF, 0xA3A9B3FF, 0x0E0E0E0F, 0x33373EFF, 0xFF7448FF, 0x803A2480,  // 81
    0x5EEAD4FF, 0xFFC233FF, 0x5C97FFFF, 0x0643398C, 0x5EEAD4FF, 0xCC7AC4FF, 0x1E0B1CFF, 0xCC7AC4FF,  // 89
    0xCC7AC4FF, 0xCC7AC4FF, 0x16191EFF, 0x79230799, 0xF2F2F5FF, 0xF2B33DFF, 0x11131566, 0xA8A8B2FF,  // 97
    0x2A2E34FF, 0x3A3F47FF, 0x3423004C, 0x79230799, 0xFFFFFFFF, 0x000000FF, 0x1E2126FF, 0x6A1B6EFF,  // 105
    0xFF5F57FF, 0xFEBC2EFF, 0x28C840FF, 0x00000052, 0x464646FF, 0x12121213, 0x4B4B52FF, 0x0F0F0F0F,  // 113
    0x11111112, 0x12121212, 0x1A1A1A1A, 0xF2F2F5FF, 0x1D1D21FF, 0x00000099, 0x35353638, 0x000000FF,  // 121
};

// The casts keep the low 8 bits of each shift, so 0x1660D6FF gives 22, 96, 214, 255. Nothing is
// multiplied by alpha here; the number must already be premultiplied.
constexpr Rgba8 rgba(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

// Slot n of the table lands at index n - 1. Taking the table by reference to an array of
// ROLE_COUNT makes a table of another length a compile error.
constexpr std::array<Rgba8, ROLE_COUNT> roles_of(const std::uint32_t (&values)[ROLE_COUNT]) {
  std::array<Rgba8, ROLE_COUNT> out{};
  for (std::size_t i = 0; i < ROLE_COUNT; ++i) out[i] = rgba(values[i]);
  return out;
}

// Premultiplied black has zero channels at any alpha, so the alpha alone sets the strength.
constexpr Rgba8 black(std::uint8_t alpha) { return {0, 0, 0, alpha}; }

constexpr Shadow LIGHT_E1[] = {{0, 1, 1, 0, black(20)}};
constexpr Shadow LIGHT_E2[] = {{0, 2, 6, 0, black(46)}};
// The first entry is a half-point edge without blur and the second the soft shadow. toolkit_shadow
// passes over entries without blur and keeps the widest, so it takes the second.
constexpr Shadow LIGHT_E3[] = {{0, 0, 0, 0.5f, black(31)}, {0, 6, 16, 0, black(31)}};
constexpr Shadow LIGHT_E4[] = {{0, 0, 0, 0.5f, black(36)}, {0, 16, 40, 0, black(51)}};
constexpr Shadow DARK_E1[] = {{0, 1, 1, 0, black(102)}};
constexpr Shadow DARK_E2[] = {{0, 2, 6, 0, black(115)}};
// The edge is light on dark: four equal bytes of 0x1A are white at alpha 26, premultiplied.
constexpr Shadow DARK_E3[] = {{0, 0, 0, 0.5f, rgba(0x1A1A1A1A)}, {0, 6, 16, 0, black(115)}};
constexpr Shadow DARK_E4[] = {{0, 0, 0, 0.5f, rgba(0x1F1F1F1F)}, {0, 16, 40, 0, black(140)}};

// Premultiplied to straight 8-bit channels; alpha 0 and 255 are left as they are.
std::array<float, 3> straight(Rgba8 c) {
  // At alpha 0 the division below would be by zero, and at 255 it would change nothing. Otherwise
  // a channel of 26 at alpha 26 becomes 255, and the cap holds back a channel that is larger than
  // its alpha.
  if (c.a == 0 || c.a == 255) return {float(c.r), float(c.g), float(c.b)};
  const auto un = [a = float(c.a)](std::uint8_t v) { return std::round(std::min(255.0f, float(v) * 255.0f / a)); };
  return {un(c.r), un(c.g), un(c.b)};
}

// The clamp comes before the cast because converting an out-of-range float to a byte is undefined.
// It does not stop a NaN, which is why mix and scaled first replace a factor that is not finite.
std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); }

}  // namespace

// The lists stand in rising order because elevation() picks them by level - 1.
const Palette LIGHT{4, {LIGHT_E1, LIGHT_E2, LIGHT_E3, LIGHT_E4}, roles_of(LIGHT_ROLES)};
const Palette DARK{4, {DARK_E1, DARK_E2, DARK_E3, DARK_E4}, roles_of(DARK_ROLES)};

// Slots count from 1 as in the tables' row notes, so 0 is as much out of range as 129.
Rgba8 Palette::slot(std::size_t slot) const {
  if (slot < 1 || slot > ROLE_COUNT) base::panic("palette slots run from 1 to 128");
  return roles[slot - 1];
}

std::array<Rgba8, 6> part_colours(const Palette& palette) {
  // The face slots of the part kinds' (face, edge) pairs.
  std::array<Rgba8, 6> out{};
  // Reads the even slots 58, 60, 62, 64, 66 and 68; the odd slot after each is that pair's edge.
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = palette.slot(58 + 2 * i);
  return out;
}

Rgba8 freedom_arrow(const Palette& palette) { return palette.slot(48); }

// Levels run from 1 to 4; any other level, 0 and negatives included, gives an empty list rather
// than a panic.
std::span<const Shadow> Palette::elevation(int level) const {
  if (level < 1 || level > 4) return {};
  return elevations[static_cast<std::size_t>(level - 1)];
}

// Blends from b at t = 0 to a at t = 1, on straight channels, then premultiplies again. Halfway
// between a = {200, 100, 0, 255} and b = {0, 0, 0, 128}, alpha is 191.5, rounded to 192; the
// straight channels 100, 50, 0 become 75, 38, 0. A t outside 0 to 1 extrapolates until the clamps
// stop it.
Rgba8 mix(Rgba8 a, Rgba8 b, float t) {
  if (!std::isfinite(t)) t = 0.0f;
  const float alpha = std::clamp(std::round(t * (float(a.a) - float(b.a)) + float(b.a)), 0.0f, 255.0f);
  if (alpha == 0.0f) return {0, 0, 0, 0};
  const std::array<float, 3> sa = straight(a), sb = straight(b);
  std::array<std::uint8_t, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    // The straight channel is rounded to a whole step here and again after premultiplying; leaving
    // out the first rounding can move a result by one.
    const std::uint8_t v = channel(sb[i] + t * (sa[i] - sb[i]));
    out[i] = alpha == 255.0f ? v : channel(float(v) * alpha / 255.0f);
  }
  return {out[0], out[1], out[2], static_cast<std::uint8_t>(alpha)};
}

Rgba8 scaled(Rgba8 c, float k) {
  if (!std::isfinite(k)) k = 0.0f;
  return {channel(float(c.r) * k), channel(float(c.g) * k), channel(float(c.b) * k), channel(float(c.a) * k)};
}

RichText TypeStyle::rich(std::string_view text) const { return RichText{std::string(text), family(), size, line}; }

}  // namespace tarnel_fe::theme
