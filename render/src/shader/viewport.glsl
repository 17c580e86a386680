// The viewport shader: every entry point in one GLSL 330 text. A stage is compiled with its entry point's
// name defined in upper case (VS_FACE, FS_FACE_TINT, ...). Colours in uniforms and vertices are linear;
// lighting and tints work on sRGB-encoded values. The lit faces write those values as the target stores them
// (their pipelines turn the target's conversion off); every other stage writes linear colour.

layout(std140) uniform Uniforms {
  mat4 view_proj;
  mat4 view_rot;
  vec4 bg_top;
  vec4 bg_bottom;
  vec4 edge_color;
  vec4 light;
  vec4 key_dir;
  vec4 fill_dir;
  vec4 clip[3];
  vec4 clip_info;
  vec4 hatch;
  vec4 kit;
  vec4 up_dir;
  vec4 ghost;
  vec4 ghost_edge;
} u;

layout(std140) uniform ItemBlock {
  mat4 model;
  mat4 rot;
  uint face_base;
  uint edge_base;
  uint clip;
  uint ghost;
  vec4 tint;
  vec4 edge;
} item;

layout(std140) uniform StyleBlock {
  vec4 color;
} style;

layout(std140) uniform OutlineBlock {
  vec4 rail[7];
  vec4 rail_outer[7];
  vec4 dash[7];
  vec4 px;
  vec4 band;
} outline;

const float SQRT2 = 1.4142135;
const float HOVERED = 0.25;
const float SELECTED = 0.75;
const int FIRST_XRAY = 2;
const int XRAY_ROLES = 5;
const float XRAY_LEVELS = 8.0;
const float HALF_PIXEL = 0.5;
const float FAR = 1e9;
const float BANDED = 0.5;
const float NO_SECTION = 1.0e30;

vec3 encode(vec3 c) {
  vec3 lo = 12.92 * c;
  vec3 hi = 1.055 * pow(max(c, vec3(0.0)), vec3(1.0 / 2.4)) - 0.055;
  return mix(lo, hi, greaterThanEqual(c, vec3(0.0031308)));
}

vec3 decode(vec3 c) {
  vec3 lo = c / 12.92;
  vec3 hi = pow(max((c + 0.055) / 1.055, vec3(0.0)), vec3(2.4));
  return mix(lo, hi, greaterThanEqual(c, vec3(0.0031308 * 12.92)));
}

// x to the power e, for e a power of two up to 64: squared while the power reached is below e.
float raised(float x, float e) {
  for (int i = 0; i < 6; ++i) x = float(1 << i) < e ? x * x : x;
  return x;
}

// Positive exactly when p lies on the removed side of every active plane.
float removed(vec3 p) {
  float d = NO_SECTION;
  int n = int(u.clip_info.x);
  for (int i = 0; i < 3; ++i) {
    if (i < n) d = min(d, dot(u.clip[i].xyz, p) + u.clip[i].w);
  }
  return d;
}

#ifdef UNCUT
// The variant drawn while no section is active: without a reachable discard, depth is tested before shading.
bool sectioned(uint c) { return false; }
#else
bool sectioned(uint c) { return u.clip_info.x > 0.0 && c == 1u; }
#endif

// ---------------------------------------------------------------- stage interfaces

#if defined(VS_FACE)
#define FACE_IO out
#elif defined(FS_FACE) || defined(FS_FACE_TINT) || defined(FS_FACE_ID) || defined(FS_STYLE) || defined(FS_HATCH)
#define FACE_IO in
#endif
#ifdef FACE_IO
FACE_IO vec3 v_local;
FACE_IO vec3 v_normal;
// sRGB-encoded.
FACE_IO vec3 v_color;
flat FACE_IO uint v_id;
flat FACE_IO uint v_clip;
flat FACE_IO float v_share;
#endif

#if defined(VS_EDGE)
#define EDGE_IO out
#elif defined(FS_EDGE) || defined(FS_EDGE_ID) || defined(FS_EDGE_STYLE)
#define EDGE_IO in
#endif
#ifdef EDGE_IO
EDGE_IO vec3 v_local;
flat EDGE_IO uint v_id;
flat EDGE_IO uint v_clip;
flat EDGE_IO vec3 v_edge_color;
#endif

#if defined(VS_PICTURE)
#define PICTURE_IO out
#elif defined(FS_PICTURE)
#define PICTURE_IO in
#endif
#ifdef PICTURE_IO
PICTURE_IO vec2 v_uv;
PICTURE_IO float v_opacity;
#endif

#if defined(VS_BACKGROUND)
out float v_t;
#elif defined(FS_BACKGROUND)
in float v_t;
#endif

#if defined(FS_FACE_ID) || defined(FS_EDGE_ID)
layout(location = 0) out uvec4 o_id;
#elif !defined(VS_BACKGROUND) && !defined(VS_FACE) && !defined(VS_EDGE) && !defined(VS_PICTURE)
layout(location = 0) out vec4 o_color;
#endif

// ---------------------------------------------------------------- vertex stages

#ifdef VS_BACKGROUND
void main() {
  int i = gl_VertexID;
  vec2 uv = vec2(float((i * 2) & 2), float(i & 2));
  gl_Position = vec4(2.0 * uv - 1.0, 0.0, 1.0);
  v_t = uv.y;
}
#endif

#ifdef VS_FACE
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec3 a_color;
layout(location = 3) in uint a_id;
void main() {
  vec4 local = item.model * vec4(a_position, 1.0);
  gl_Position = u.view_proj * local;
  v_normal = (u.view_rot * item.rot * vec4(a_normal, 0.0)).xyz;
  vec3 base = mix(a_color, item.tint.rgb, item.tint.w);
  v_share = 1.0;
  if (item.ghost == 1u) {
    base = u.ghost.rgb;
    v_share = u.ghost.w;
  }
  // A face's vertices share their colour: encoded once here rather than at every pixel.
  v_color = encode(base);
  v_id = a_id + item.face_base;
  v_local = local.xyz;
  v_clip = item.clip;
}
#endif

#ifdef VS_EDGE
layout(location = 0) in vec3 a_position;
layout(location = 1) in uint a_id;
void main() {
  vec4 local = item.model * vec4(a_position, 1.0);
  gl_Position = u.view_proj * local;
  v_id = a_id + item.edge_base;
  v_edge_color = item.ghost == 1u ? u.ghost_edge.rgb : mix(u.edge_color, item.edge, item.edge.w).rgb;
  v_local = local.xyz;
  v_clip = item.clip;
}
#endif

#ifdef VS_PICTURE
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in float a_opacity;
void main() {
  gl_Position = u.view_proj * vec4(a_position, 1.0);
  v_uv = a_uv;
  v_opacity = a_opacity;
}
#endif

// ---------------------------------------------------------------- fragment stages

#ifdef FS_BACKGROUND
void main() { o_color = vec4(mix(u.bg_bottom, u.bg_top, clamp(v_t, 0.0, 1.0)).rgb, 1.0); }
#endif

#if defined(FACE_IO) && !defined(VS_FACE)
// Encoded base colour f lit with view-space unit normal n, taking the share s of the light; encoded.
vec3 kit_light(vec3 f, vec3 n, float s) {
  float key = max(dot(n, u.key_dir.xyz), 0.0);
  float fill_light = max(dot(n, u.fill_dir.xyz), 0.0);
  float lit = u.light.x + u.light.y * key + u.fill_dir.w * fill_light + u.kit.x * dot(n, u.up_dir.xyz);
  vec3 halfway = normalize(u.key_dir.xyz + vec3(0.0, 0.0, 1.0));
  float spec = raised(max(dot(n, halfway), 0.0), u.light.w) * u.light.z;
  float rim = raised(1.0 - max(n.z, 0.0), u.kit.z) * u.kit.y;
  vec3 c = mix(f, f * lit + (spec + rim), s);
  return clamp(c, 0.0, 1.0);
}

// The encoded face colour. d: removed distance of the fragment, fw: its screen derivative.
vec4 shade_face(float d, float fw) {
  vec3 n = normalize(v_normal);
  if (sectioned(v_clip)) {
    if (d > 0.0) discard;
    if (!gl_FrontFacing) {
      vec3 cap = decode(v_color) * u.clip_info.w;
      if (u.clip_info.y > 0.0 && fract((gl_FragCoord.x + gl_FragCoord.y) / u.clip_info.y) < 0.5) cap *= u.clip_info.w;
      return vec4(encode(cap), 1.0);
    }
    if (-d < fw * u.clip_info.z) return vec4(encode(u.edge_color.rgb), u.edge_color.a);
  }
  if (!gl_FrontFacing) n = -n;
  return vec4(kit_light(v_color, n, v_share), 1.0);
}
#endif

#ifdef FS_FACE
void main() {
  float d = removed(v_local);
  float fw = fwidth(d);
  o_color = shade_face(d, fw);
}
#endif

#ifdef FS_FACE_TINT
void main() {
  float d = removed(v_local);
  float fw = fwidth(d);
  vec4 shaded = shade_face(d, fw);
  o_color = vec4(mix(shaded.rgb, encode(style.color.rgb), style.color.a), 1.0);
}
#endif

#if defined(FS_FACE_ID) || defined(FS_EDGE_ID)
void main() {
  if (sectioned(v_clip) && removed(v_local) > 0.0) discard;
  o_id = uvec4(v_id, 0u, 0u, 0u);
}
#endif

#if defined(FS_STYLE) || defined(FS_EDGE_STYLE)
void main() {
  if (sectioned(v_clip) && removed(v_local) > 0.0) discard;
  o_color = style.color;
}
#endif

#ifdef FS_HATCH
void main() {
  if (sectioned(v_clip) && removed(v_local) > 0.0) discard;
  float across = (gl_FragCoord.x + gl_FragCoord.y) / SQRT2;
  if (across - floor(across / u.hatch.x) * u.hatch.x >= u.hatch.y) discard;
  o_color = style.color;
}
#endif

#ifdef FS_EDGE
void main() {
  if (sectioned(v_clip) && removed(v_local) > 0.0) discard;
  o_color = vec4(v_edge_color, 1.0);
}
#endif

#ifdef FS_OUTLINE
uniform sampler2D mask;

// 1 selection, 0 hover, -1 none.
int role_of(float v) { return v > SELECTED ? 1 : (v > HOVERED ? 0 : -1); }

int xray_of(float v) {
  int k = int(round(XRAY_LEVELS * v)) - 1;
  return (k >= 0 && k < XRAY_ROLES) ? k : -1;
}

bool on_dash(int r, vec2 along) {
  float on = outline.dash[r].x;
  float off = outline.dash[r].y;
  float period = on + off;
  if (off <= 0.0 || period <= 0.0) return true;
  float t = dot(gl_FragCoord.xy, along);
  return t - floor(t / period) * period < on;
}

void main() {
  ivec2 c = ivec2(gl_FragCoord.xy);
  ivec2 last = textureSize(mask, 0) - 1;
  vec4 m0 = texelFetch(mask, c, 0);
  int here = role_of(m0.r);
  int here_x = xray_of(m0.b);
  float far_reach = max(outline.px.y, outline.band.z);
  int reach = int(ceil(far_reach + HALF_PIXEL));
  // Per role: hover in x, selection in y. Roles are chosen by branches, not by indexing with a value that
  // differs from pixel to pixel, which software rasterisers pay for dearly.
  vec2 across_v = vec2(FAR);
  vec2 edge_v = vec2(FAR);
  vec2 picked_v = vec2(FAR);
  float xa0 = FAR, xa1 = FAR, xa2 = FAR, xa3 = FAR, xa4 = FAR;
  vec2 xw0 = vec2(0.0), xw1 = vec2(0.0), xw2 = vec2(0.0), xw3 = vec2(0.0), xw4 = vec2(0.0);
  float lim = far_reach + HALF_PIXEL;
  // A pixel off every highlighted edge whose disc holds only texels equal to its own draws nothing: those are
  // found by a cheap scan first (over a superset of the disc), and the full rules run only near a change.
  bool differs = role_of(m0.g) >= 0;
#define SAME(DX, DY) differs = differs || any(notEqual(texelFetch(mask, clamp(c + ivec2(DX, DY), ivec2(0), last), 0), m0));
#ifdef NEAR_DISC
  SAME(-1, -2) SAME(0, -2) SAME(1, -2)
  SAME(-2, -1) SAME(-1, -1) SAME(0, -1) SAME(1, -1) SAME(2, -1)
  SAME(-2, 0) SAME(-1, 0) SAME(1, 0) SAME(2, 0)
  SAME(-2, 1) SAME(-1, 1) SAME(0, 1) SAME(1, 1) SAME(2, 1)
  SAME(-1, 2) SAME(0, 2) SAME(1, 2)
#else
  for (int dy = -reach; dy <= reach; ++dy) {
    int wide = min(reach, int(sqrt(max(lim * lim - float(dy * dy), 0.0))) + 1);
    for (int dx = -wide; dx <= wide; ++dx) SAME(dx, dy)
  }
#endif
#undef SAME
  if (!differs) discard;
  // One texel of the disc around the pixel, at offset (DX, DY).
#define TAP(DX, DY) { \
    float d = length(vec2(float(DX), float(DY))); \
    if (d <= lim) { \
      vec4 m = texelFetch(mask, clamp(c + ivec2(DX, DY), ivec2(0), last), 0); \
      int f = role_of(m.r); \
      if ((here == 0) != (f == 0)) across_v.x = min(across_v.x, d); \
      if ((here == 1) != (f == 1)) across_v.y = min(across_v.y, d); \
      int e = role_of(m.g); \
      bool band = m.a > BANDED; \
      if (e == 0) { \
        if (band) picked_v.x = min(picked_v.x, d); \
        else edge_v.x = min(edge_v.x, d); \
      } else if (e == 1) { \
        if (band) picked_v.y = min(picked_v.y, d); \
        else edge_v.y = min(edge_v.y, d); \
      } \
      int x = xray_of(m.b); \
      /* Only the two roles at hand can differ. */ \
      if (x != here_x) { \
        vec2 way = vec2(float(DX), float(DY)); \
        if ((x == 0 || here_x == 0) && d < xa0) { xa0 = d; xw0 = way; } \
        if ((x == 1 || here_x == 1) && d < xa1) { xa1 = d; xw1 = way; } \
        if ((x == 2 || here_x == 2) && d < xa2) { xa2 = d; xw2 = way; } \
        if ((x == 3 || here_x == 3) && d < xa3) { xa3 = d; xw3 = way; } \
        if ((x == 4 || here_x == 4) && d < xa4) { xa4 = d; xw4 = way; } \
      } \
    } \
  }
#ifdef NEAR_DISC
  // The variant for a reach below sqrt(8): the disc's 21 texels unrolled, in the loop's order.
  TAP(-1, -2) TAP(0, -2) TAP(1, -2)
  TAP(-2, -1) TAP(-1, -1) TAP(0, -1) TAP(1, -1) TAP(2, -1)
  TAP(-2, 0) TAP(-1, 0) TAP(0, 0) TAP(1, 0) TAP(2, 0)
  TAP(-2, 1) TAP(-1, 1) TAP(0, 1) TAP(1, 1) TAP(2, 1)
  TAP(-1, 2) TAP(0, 2) TAP(1, 2)
#else
  for (int dy = -reach; dy <= reach; ++dy) {
    // The row's part of the disc, one texel wider than it can be: the tap's test decides.
    int wide = min(reach, int(sqrt(max(lim * lim - float(dy * dy), 0.0))) + 1);
    for (int dx = -wide; dx <= wide; ++dx) TAP(dx, dy)
  }
#endif
#undef TAP
  float across[2] = float[2](across_v.x, across_v.y);
  float edge[2] = float[2](edge_v.x, edge_v.y);
  float picked[2] = float[2](picked_v.x, picked_v.y);
  float x_across[5] = float[5](xa0, xa1, xa2, xa3, xa4);
  vec2 x_way[5] = vec2[5](xw0, xw1, xw2, xw3, xw4);
  for (int k = 1; k >= 0; --k) {
    float s = min(across[k] - HALF_PIXEL, edge[k]);
    float inside = k == 1 ? -1.0 : outline.band.x;
    bool on_band = inside < picked[k] && picked[k] <= outline.band.y;
    if (s <= outline.px.x || on_band) {
      o_color = outline.rail[k];
      return;
    }
    if (s <= outline.px.y || (inside < picked[k] && picked[k] <= outline.band.z)) {
      o_color = outline.rail_outer[k];
      return;
    }
  }
  for (int k = 0; k < XRAY_ROLES; ++k) {
    int r = FIRST_XRAY + k;
    float s = x_across[k] - HALF_PIXEL;
    bool two_tone = outline.rail_outer[r].a > 0.0;
    if (s <= outline.px.x || (two_tone && s <= outline.px.y)) {
      vec2 along = normalize(vec2(-x_way[k].y, x_way[k].x));
      if (along.x < 0.0 || (along.x == 0.0 && along.y < 0.0)) along = -along;
      if (on_dash(r, along)) {
        o_color = s <= outline.px.x ? outline.rail[r] : outline.rail_outer[r];
        return;
      }
    }
  }
  discard;
}
#endif

#ifdef FS_ENCODE
uniform sampler2D resolved;
void main() {
  vec4 c = texelFetch(resolved, ivec2(gl_FragCoord.xy), 0);
  o_color = vec4(encode(c.rgb), c.a);
}
#endif

#ifdef FS_PICTURE
uniform sampler2D picture_tex;
void main() {
  vec4 c = texture(picture_tex, v_uv);
  o_color = vec4(c.rgb, c.a * v_opacity);
}
#endif
