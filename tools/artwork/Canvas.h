#pragma once

// A small floating-point RGBA canvas with signed-distance-field helpers.
// Every picture of the editor is shaded per pixel from analytic shapes, so the
// output depends only on the code: no random state, no clock, no system fonts.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace artwork
{

struct Vec2
{
    float x = 0.0f, y = 0.0f;
};

inline Vec2 operator- (Vec2 a, Vec2 b) { return { a.x - b.x, a.y - b.y }; }
inline Vec2 operator+ (Vec2 a, Vec2 b) { return { a.x + b.x, a.y + b.y }; }
inline Vec2 operator* (Vec2 a, float s) { return { a.x * s, a.y * s }; }
inline float dot (Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
inline float length (Vec2 a) { return std::sqrt (dot (a, a)); }

struct Vec3
{
    float x = 0.0f, y = 0.0f, z = 1.0f;
};

inline float dot (Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 normalise (Vec3 v)
{
    const auto len = std::sqrt (dot (v, v));
    return { v.x / len, v.y / len, v.z / len };
}

// Premultiplied colour with channels in 0..1.
struct Rgba
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;
};

inline Rgba hex (uint32_t rgb, float alpha = 1.0f)
{
    return { (float) ((rgb >> 16) & 0xff) / 255.0f * alpha,
             (float) ((rgb >> 8) & 0xff) / 255.0f * alpha,
             (float) (rgb & 0xff) / 255.0f * alpha,
             alpha };
}

inline Rgba scaled (Rgba c, float s) { return { c.r * s, c.g * s, c.b * s, c.a * s }; }
inline Rgba tinted (Rgba c, float s) { return { c.r * s, c.g * s, c.b * s, c.a }; }
inline float clamp01 (float v) { return std::min (1.0f, std::max (0.0f, v)); }
inline float mixf (float a, float b, float t) { return a + (b - a) * t; }

inline Rgba mix (Rgba a, Rgba b, float t)
{
    return { mixf (a.r, b.r, t), mixf (a.g, b.g, t), mixf (a.b, b.b, t), mixf (a.a, b.a, t) };
}

inline float smoothstep (float e0, float e1, float x)
{
    const auto t = clamp01 ((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// Device pixels per picture unit for everything drawn while it is set: 1 for
// the images at their own size, 2 for the ones at twice the size. Shapes are
// described in picture units; only the pixel grid gets finer.
inline int& renderScaleSetting()
{
    static int scale = 1;
    return scale;
}
inline int renderScale() { return renderScaleSetting(); }

class ScopedRenderScale
{
public:
    explicit ScopedRenderScale (int scale) : previous (renderScale()) { renderScaleSetting() = scale; }
    ~ScopedRenderScale() { renderScaleSetting() = previous; }
    ScopedRenderScale (const ScopedRenderScale&) = delete;
    ScopedRenderScale& operator= (const ScopedRenderScale&) = delete;

private:
    int previous;
};

// Anti-aliased coverage of a shape from its signed distance (negative inside),
// over one device pixel.
inline float coverage (float d) { return clamp01 (0.5f - d * (float) renderScale()); }

// Signed distances.
inline float sdCircle (Vec2 p, Vec2 centre, float radius) { return length (p - centre) - radius; }

inline float sdRoundedBox (Vec2 p, Vec2 centre, Vec2 halfSize, float radius)
{
    const auto qx = std::fabs (p.x - centre.x) - halfSize.x + radius;
    const auto qy = std::fabs (p.y - centre.y) - halfSize.y + radius;
    const auto ox = std::max (qx, 0.0f), oy = std::max (qy, 0.0f);
    return std::sqrt (ox * ox + oy * oy) + std::min (std::max (qx, qy), 0.0f) - radius;
}

inline float sdSegment (Vec2 p, Vec2 a, Vec2 b, float halfWidth)
{
    const auto pa = p - a, ba = b - a;
    const auto h = clamp01 (dot (pa, ba) / dot (ba, ba));
    return length (pa - ba * h) - halfWidth;
}

// Regular hexagon with flat top and bottom, given its inner radius (centre to a flat side).
inline float sdHexagon (Vec2 p, Vec2 centre, float innerRadius)
{
    const float kx = -0.866025404f, ky = 0.5f, kz = 0.577350269f;
    auto qx = std::fabs (p.y - centre.y), qy = std::fabs (p.x - centre.x);
    const auto m = 2.0f * std::min (kx * qx + ky * qy, 0.0f);
    qx -= m * kx;
    qy -= m * ky;
    qx -= std::min (std::max (qx, -kz * innerRadius), kz * innerRadius);
    qy -= innerRadius;
    return std::sqrt (qx * qx + qy * qy) * (qy < 0.0f ? -1.0f : 1.0f);
}

// Integer hash noise in 0..1, a pure function of its arguments.
inline float hashNoise (int x, int y, uint32_t seed)
{
    uint32_t h = (uint32_t) x * 374761393u + (uint32_t) y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (float) (h & 0xffffffu) / 16777216.0f;
}

// Hash noise per device pixel at a point in picture units: fine grain stays one pixel fine.
inline float pixelNoise (Vec2 p, uint32_t seed)
{
    const auto s = (float) renderScale();
    return hashNoise ((int) (p.x * s), (int) (p.y * s), seed);
}

// Smooth value noise over a lattice of the given cell size.
inline float valueNoise (float x, float y, float cell, uint32_t seed)
{
    const auto fx = x / cell, fy = y / cell;
    const auto ix = (int) std::floor (fx), iy = (int) std::floor (fy);
    auto tx = fx - (float) ix, ty = fy - (float) iy;
    tx = tx * tx * (3.0f - 2.0f * tx);
    ty = ty * ty * (3.0f - 2.0f * ty);
    const auto a = hashNoise (ix, iy, seed), b = hashNoise (ix + 1, iy, seed);
    const auto c = hashNoise (ix, iy + 1, seed), d = hashNoise (ix + 1, iy + 1, seed);
    return mixf (mixf (a, b, tx), mixf (c, d, tx), ty);
}

// The one light of every picture: from the upper left, in front of the surface.
inline Vec3 lightDirection() { return normalise ({ -0.45f, -0.62f, 0.64f }); }
inline Vec3 halfVector()
{
    const auto l = lightDirection();
    return normalise ({ l.x, l.y, l.z + 1.0f });
}

// Lambert term scaled so that a flat surface keeps its base colour.
inline float diffuse (Vec3 n, float ambient = 0.35f)
{
    const auto l = lightDirection();
    const auto flat = ambient + (1.0f - ambient) * l.z;
    return (ambient + (1.0f - ambient) * std::max (0.0f, dot (n, l))) / flat;
}

inline float specular (Vec3 n, float shininess)
{
    return std::pow (std::max (0.0f, dot (n, halfVector())), shininess);
}

// A picture of w x h units, held at the render scale in force when it is made
// (w * scale x h * scale pixels). Positions in crop, paste and the shaders
// are in units; at() and over() address pixels.
class Canvas
{
public:
    Canvas() = default;
    Canvas (int w, int h, Rgba fill = {})
        : width (w), height (h), scale (renderScale()),
          pixels ((size_t) (w * scale * h * scale), fill) {}

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getScale() const { return scale; }
    int pixelWidth() const { return width * scale; }
    int pixelHeight() const { return height * scale; }

    // The centre of a pixel, in units.
    Vec2 centreOf (int x, int y) const
    {
        return { ((float) x + 0.5f) / (float) scale, ((float) y + 0.5f) / (float) scale };
    }

    // x and y lie inside the canvas.
    Rgba& at (int x, int y) { return pixels[(size_t) y * (size_t) pixelWidth() + (size_t) x]; }
    const Rgba& at (int x, int y) const { return pixels[(size_t) y * (size_t) pixelWidth() + (size_t) x]; }

    // Composites a premultiplied colour over one pixel.
    void over (int x, int y, Rgba c)
    {
        if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight() || c.a <= 0.0f)
            return;
        auto& d = at (x, y);
        const auto k = 1.0f - c.a;
        d = { c.r + d.r * k, c.g + d.g * k, c.b + d.b * k, c.a + d.a * k };
    }

    // Adds light (a glow) to one pixel; also raises the alpha by the light's strength.
    void addLight (int x, int y, float r, float g, float b)
    {
        if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight())
            return;
        auto& d = at (x, y);
        d.r += r;
        d.g += g;
        d.b += b;
        d.a = std::min (1.0f, d.a + std::max (r, std::max (g, b)));
    }

    // Calls shade(p) for every pixel centre and composites the result over it.
    template <typename Shader>
    void paintAll (Shader&& shade)
    {
        for (int y = 0; y < pixelHeight(); ++y)
            for (int x = 0; x < pixelWidth(); ++x)
                over (x, y, shade (centreOf (x, y)));
    }

    Canvas crop (int x, int y, int w, int h) const
    {
        Canvas out (w, h);
        for (int j = 0; j < h * scale; ++j)
            for (int i = 0; i < w * scale; ++i)
                out.at (i, j) = at (x * scale + i, y * scale + j);
        return out;
    }

    void paste (const Canvas& src, int x, int y)
    {
        for (int j = 0; j < src.pixelHeight(); ++j)
            for (int i = 0; i < src.pixelWidth(); ++i)
                at (x * scale + i, y * scale + j) = src.at (i, j);
    }

private:
    int width = 0, height = 0, scale = 1;
    std::vector<Rgba> pixels;
};

} // namespace artwork
