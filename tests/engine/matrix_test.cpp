// The engine's matrices without GL: products of plane transforms (what nodes build) against the
// textbook 4 x 4 product, float for float, and matrices beyond the plane taking the full product; the
// 2D part that sprites move their corners by.
#include "platform/engine/matrix.h"

#include <gtest/gtest.h>

namespace {

using engine::mat4;

// The definition: r[col][row] = sum over k of a[k][row] * b[col][k], added in k order.
mat4 textbook_product(const mat4& a, const mat4& b) {
    mat4 r;
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[col * 4 + k];
            r.m[col * 4 + row] = sum;
        }
    }
    return r;
}

mat4 node_like(float x, float y, float degrees, float sx, float sy, float ax, float ay) {
    return mat4::translation(x, y, 0) * mat4::rotation_z(degrees * 0.0174532925f) * mat4::scaling(sx, sy, 1) *
           mat4::translation(-ax, -ay, 0);
}

TEST(engine_matrix, products_match_the_textbook_product_float_for_float) {
    mat4 perspective;
    perspective.m[11] = -1;
    perspective.m[15] = 0;
    const mat4 cases[] = {
        mat4(),
        mat4::translation(3.25f, -7.5f, 0),
        mat4::rotation_z(0.3f),
        mat4::scaling(2, -3, 1),
        node_like(101.3f, 57.9f, 33, 1.7f, 0.6f, 8.1f, 3.3f),
        node_like(-12.7f, 400.1f, -271, 0.33f, 2.9f, 0.5f, 16.25f),
        // Beyond the plane: depth, z scale, a projection, perspective.
        mat4::translation(1, 2, 5),
        mat4::scaling(2, 2, 3),
        mat4::ortho(0, 512, 0, 384, -1024, 1024),
        perspective,
    };
    for (const mat4& a : cases) {
        for (const mat4& b : cases) {
            mat4 got = a * b, want = textbook_product(a, b);
            for (int i = 0; i < 16; ++i) ASSERT_EQ(got.m[i], want.m[i]) << "entry " << i;
        }
    }
}

TEST(engine_matrix, the_2d_part_moves_points_as_the_matrix_does) {
    const mat4 flat = node_like(64.5f, 20.25f, 30, 1.5f, 0.75f, 4, 2) * mat4::scaling(1, 1, 7);
    engine::affine2d t;
    ASSERT_TRUE(flat.to_affine2d(t)) << "a z scale does not matter to points with z = 0";
    const float points[][2] = {{0, 0}, {16, 0}, {0, 9.5f}, {16, 9.5f}};
    for (const auto& p : points) {
        float x, y, ax, ay;
        flat.apply(p[0], p[1], x, y);
        t.apply(p[0], p[1], ax, ay);
        EXPECT_EQ(ax, x);
        EXPECT_EQ(ay, y);
    }
    mat4 depth = mat4::translation(1, 1, 3), w = mat4(), leaning = mat4();
    w.m[15] = 2;
    leaning.m[3] = 0.5f;
    for (const mat4& m : {depth, w, leaning}) EXPECT_FALSE(m.to_affine2d(t));
}

}  // namespace
