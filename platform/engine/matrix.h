// The engine's 4x4 matrices (column-major, as GL takes them) and the GL matrix stack: one stack for the
// projection and one for the model-view, the current one chosen by set_mode. Drawing code pushes the
// model-view, applies a node's transform, draws with mvp() and pops. GL thread only.
#pragma once

namespace engine {

// A 2D affine transform: x' = a x + c y + tx, y' = b x + d y + ty (the columns of a mat4 that keeps
// the plane z = 0 and has no perspective). Points are transformed with six multiply-adds.
struct affine2d {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    // The same sums, in the same order, as mat4::apply, so the two give the same floats.
    void apply(float x, float y, float& out_x, float& out_y) const {
        out_x = a * x + c * y + tx;
        out_y = b * x + d * y + ty;
    }
};

struct mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static mat4 identity() { return {}; }
    static mat4 translation(float x, float y, float z);
    static mat4 scaling(float x, float y, float z);
    // Rotation about the z axis by the angle in radians (counter-clockwise for positive angles).
    static mat4 rotation_z(float radians);
    static mat4 ortho(float left, float right, float bottom, float top, float near_z, float far_z);

    // this * o
    mat4 operator*(const mat4& o) const;
    // Transforms the point (x, y, 0, 1).
    void apply(float x, float y, float& out_x, float& out_y) const;
    // True, with its 2D part in out, when the matrix maps (x, y, 0, 1) to (x', y', 0, 1): no z
    // component, no perspective. What the nodes' transforms build always is. False leaves out as it was.
    bool to_affine2d(affine2d& out) const;
    bool operator==(const mat4&) const = default;
};

enum matrix_mode { matrix_mode_modelview, matrix_mode_projection };

class matrix_stack {
public:
    static void set_mode(matrix_mode mode);

    // Push duplicates the current top; pop of the last matrix is refused (the stack keeps one).
    static void push();
    static void pop();
    static void load_identity();
    static void load(const mat4& m);
    // top = top * m
    static void multiply(const mat4& m);
    static void translate(float x, float y, float z);
    static void scale(float x, float y, float z);

    static const mat4& top(matrix_mode mode);
    // projection top * model-view top
    static mat4 mvp();
};

}  // namespace engine
