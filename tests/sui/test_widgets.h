// Small widgets for the UI tests: a box that counts its deaths and its run calls, and a container that
// holds its children (one reference each), finds them by name and draws them inside its own space.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "sui/sbase.h"

namespace test_widgets {

class box : public sui::sbase {
public:
    explicit box(int* deaths = nullptr, sui::sui_type type = sui::sui_type_image)
        : sui::sbase(type), deaths_(deaths) {}
    ~box() override {
        if (deaths_) ++*deaths_;
    }
    bool start_run() override {
        ++starts;
        return true;
    }
    bool stop_run() override {
        ++stops;
        return true;
    }
    void visit(float x, float y, float alpha, float sx, float sy, bool gray) override {
        sui::sbase::visit(x, y, alpha, sx, sy, gray);
        ++draws;
    }
    // Placement in one call: position, size, touch switch.
    box* place(int x, int y, int w, int h) {
        set_position(x, y);
        set_width_height(w, h);
        return this;
    }

    int starts = 0;
    int stops = 0;
    int draws = 0;

private:
    int* deaths_;
};

class container : public box {
public:
    using box::box;
    ~container() override {
        for (sui::sbase* c : children_) c->del_ref();
    }
    // Takes a reference; the child's parent becomes this container.
    void add(sui::sbase* c) {
        c->add_ref();
        children_.push_back(c);
        c->set_parent(this, true);
    }
    void remove_child(sui::sbase* c) override {
        auto it = std::find(children_.begin(), children_.end(), c);
        if (it == children_.end()) return;
        children_.erase(it);
        c->set_parent(nullptr, false);
        c->del_ref();
    }
    sui::sbase* _find(const char* name) override {
        for (sui::sbase* c : children_)
            if (std::string(c->get_name()) == name) return c;
        return nullptr;
    }
    void visit(float x, float y, float alpha, float sx, float sy, bool gray) override {
        box::visit(x, y, alpha, sx, sy, gray);
        sui::_spoint w = get_win_position();
        for (sui::sbase* c : children_)
            c->visit(x + sx * w.x, y + sy * w.y, combine_alpha(alpha), sx * get_scale_x(), sy * get_scale_y(),
                     gray || get_enable_gray());
    }
    const std::vector<sui::sbase*>& children() const { return children_; }

private:
    std::vector<sui::sbase*> children_;
};

}  // namespace test_widgets
