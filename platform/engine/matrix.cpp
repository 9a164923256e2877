/*
 * Builds column-major transforms, multiplies them and keeps two process-wide stacks, one for the
 * projection and one for the model-view. The stack calls that change a matrix work on the top of
 * the stack the current mode selects, so set_mode has to come before them. Each push needs its
 * pop, or later drawing inherits the transform. top and mvp choose their stacks themselves and
 * ignore the mode.
 */
#include "platform/engine/matrix.h"

#include <cmath>

#include "core/memory_allocator.h"

namespace engine {

mat4 mat4::translation(float x, float y, float z) {
    mat4 r;
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

mat4 mat4::scaling(float x, float y, float z) {
    mat4 r;
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

mat4 mat4::rotation_z(float radians) {
    mat4 r;
    float c = std::cos(radians), s = std::sin(radians);
    r.m[0] = c;
    r.m[1] = s;
    r.m[4] = -s;
    r.m[5] = c;
    return r;
}

mat4 mat4::ortho(float left, float right, float bottom, float top, float near_z, float far_z) {
    mat4 r;
    r.m[0] = 2 / (right - left);
    r.m[5] = 2 / (top - bottom);
    r.m[10] = -2 / (far_z - near_z);
    r.m[12] = -(right + left) / (right - left);
    r.m[13] = -(top + bottom) / (top - bottom);
    r.m[14] = -(far_z + near_z) / (far_z - near_z);
    return r;
}

namespace {

// A matrix that moves points within the plane z = 0 and leaves z alone: the 2D affine part and the
// identity elsewhere, as every node transform is.
bool is_planar(const float* m) {
    return m[2] == 0 && m[3] == 0 && m[6] == 0 && m[7] == 0 && m[8] == 0 && m[9] == 0 && m[10] == 1 &&
           m[11] == 0 && m[14] == 0 && m[15] == 1;
}

}  // namespace

// The result is built in a separate matrix, so an operand may also be the target of the
// assignment, as in multiply. The planar branch writes six elements and leaves the rest at the
// identity values a mat4 starts with.
mat4 mat4::operator*(const mat4& o) const {
    mat4 r;
    if (is_planar(m) && is_planar(o.m)) {
        // The full product's sums with their zero terms left out (adding an exact zero changes no sum),
        // in the same order: the same floats for a fraction of the work.
        r.m[0] = m[0] * o.m[0] + m[4] * o.m[1];
        r.m[1] = m[1] * o.m[0] + m[5] * o.m[1];
        r.m[4] = m[0] * o.m[4] + m[4] * o.m[5];
        r.m[5] = m[1] * o.m[4] + m[5] * o.m[5];
        r.m[12] = m[0] * o.m[12] + m[4] * o.m[13] + m[12];
        r.m[13] = m[1] * o.m[12] + m[5] * o.m[13] + m[13];
        return r;
    }
    for (int col = 0; col < 4; ++col) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += m[k * 4 + row] * o.m[col * 4 + k];
            r.m[col * 4 + row] = sum;
        }
    }
    return r;
}

void mat4::apply(float x, float y, float& out_x, float& out_y) const {
    out_x = m[0] * x + m[4] * y + m[12];
    out_y = m[1] * x + m[5] * y + m[13];
}

bool mat4::to_affine2d(affine2d& out) const {
    // m[8] to m[11] are not tested: they are multiplied by z, which is 0 for these points.
    if (m[2] != 0 || m[3] != 0 || m[6] != 0 || m[7] != 0 || m[14] != 0 || m[15] != 1) return false;
    out = {m[0], m[1], m[4], m[5], m[12], m[13]};
    return true;
}

namespace {

struct stacks {
    clib::vector<mat4> modelview{mat4()};
    clib::vector<mat4> projection{mat4()};
    matrix_mode mode = matrix_mode_modelview;

    clib::vector<mat4>& of(matrix_mode m) { return m == matrix_mode_projection ? projection : modelview; }
    clib::vector<mat4>& current() { return of(mode); }
};

stacks& the_stacks() {
    static stacks s;
    return s;
}

}  // namespace

void matrix_stack::set_mode(matrix_mode mode) {
    the_stacks().mode = mode;
}

void matrix_stack::push() {
    auto& st = the_stacks().current();
    st.push_back(st.back());
}

void matrix_stack::pop() {
    auto& st = the_stacks().current();
    // The last matrix stays, so back() has an element to return in the other calls.
    if (st.size() > 1) st.pop_back();
}

void matrix_stack::load_identity() {
    the_stacks().current().back() = mat4();
}

void matrix_stack::load(const mat4& m) {
    the_stacks().current().back() = m;
}

void matrix_stack::multiply(const mat4& m) {
    mat4& t = the_stacks().current().back();
    // m goes on the right, so points pass through m first and then through what was already on the
    // stack.
    t = t * m;
}

void matrix_stack::translate(float x, float y, float z) {
    multiply(mat4::translation(x, y, z));
}

void matrix_stack::scale(float x, float y, float z) {
    multiply(mat4::scaling(x, y, z));
}

const mat4& matrix_stack::top(matrix_mode mode) {
    return the_stacks().of(mode).back();
}

mat4 matrix_stack::mvp() {
    return top(matrix_mode_projection) * top(matrix_mode_modelview);
}

}  // namespace engine
