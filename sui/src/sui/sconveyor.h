// sui::sconveyor and sui::sconveyor_view: the ticker. A clipped box through which a strip of items
// travels horizontally at a constant speed, rolling in from the right edge and out past the left (roll
// model) or swinging between the two aligned places (loop model). After each complete pass every
// counted entry loses a pass; entries that run out leave the strip, and when the strip becomes empty
// the conveyed script is called once. An empty strip is not drawn, so no further pass runs.
//
// Time is the UI manager's clock of the current frame. Ownership: the conveyor holds one reference on
// its strip, each entry one on its item; parents are the conveyor and the strip. Main (GL) thread only.
#pragma once

#include "core/memory_allocator.h"
#include "sui/sbase.h"

namespace sui {

enum sui_convey_model : int { sui_convey_model_roll = 0, sui_convey_model_loop = 1 };

class sconveyor_view : public sbase {
public:
    struct entry {
        sbase* item;  // one reference
        int gap;      // pixels before the item (not used for the first)
        int passes;   // passes left; negative: endless
    };

    sconveyor_view();
    ~sconveyor_view() override;

    // Nothing for a null item or 0 passes.
    virtual void add(sbase* item, int gap, int passes);
    // False when absent.
    virtual bool remove(sbase* item);
    virtual int get_total_width() const { return total_width_; }
    virtual const clib::vector<entry>& get_items() const { return items_; }

    // One pass ended: counted entries lose one, those at 0 leave. True when the strip became empty.
    bool end_pass();
    void update_item_position();
    void remove_child(sbase* child) override;
    using sbase::visit;
    void visit(float x, float y, float alpha, float sx, float sy, bool gray) override;

private:
    void let_go(sbase* item);

    clib::vector<entry> items_;
    int total_width_ = 0;
};

class sconveyor : public sbase {
public:
    explicit sconveyor(sui_type type = sui_type_conveyor);
    ~sconveyor() override;

    virtual void set_speed(int pixels_per_second) { speed_ = pixels_per_second; }
    int get_speed() const { return speed_; }
    virtual void add(sbase* item, int gap, int passes) { view_->add(item, gap, passes); }
    virtual bool remove(sbase* item) { return view_->remove(item); }
    // End of a pass: the strip's counts go down; the conveyed script when it became empty.
    virtual void sub_item_loop_count();
    virtual void roll_model(float x, float y, float alpha, float sx, float sy, bool gray);
    virtual void loop_model(float x, float y, float alpha, float sx, float sy, bool gray);

    // A new model starts its pass afresh.
    void set_convey_model(int model);
    int get_convey_model() const { return convey_model_; }
    void set_script_conveyed(const char* name) { conveyed_script_.assign(name ? name : ""); }
    const char* get_script_conveyed() const { return conveyed_script_.c_str(); }
    sconveyor_view* get_view() const { return view_; }
    unsigned get_pass_start() const { return pass_start_; }
    // 0: the next draw starts a pass.
    void set_pass_start(unsigned ms) { pass_start_ = ms; }

    bool init(sdata* record) override;
    using sbase::visit;
    void visit(float x, float y, float alpha, float sx, float sy, bool gray) override;

private:
    // The elapsed time of the pass at now; false (and the pass started) when it had not begun.
    bool pass_time(unsigned now, long long& t);
    void end_of_pass();

    int speed_ = 150;
    int convey_model_ = sui_convey_model_roll;
    sconveyor_view* view_;
    unsigned pass_start_ = 0;
    bool pass_ended_ = false;
    clib::string conveyed_script_;
};

}  // namespace sui
