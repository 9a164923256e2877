// The rich box's flow pieces: groups of pieces shared by lines, and lines that place pieces left to right
// with the item spacing and stand them on the line's bottom.
#include "sui/srichbox_line.h"

#include <gtest/gtest.h>

#include "sui/smultibase.h"
#include "tests/sui/test_widgets.h"

namespace {

using test_widgets::box;

TEST(smultibase, holds_one_reference_per_widget_and_finds_repeats) {
    int deaths = 0;
    auto* a = new box(&deaths);
    auto* b = new box(&deaths);
    auto* group = new sui::smultibase();
    EXPECT_EQ(group->add_child(nullptr), -1);
    EXPECT_EQ(group->add_child(a), 0);
    EXPECT_EQ(group->add_child(b), 1);
    EXPECT_EQ(group->add_child(a), 0);  // no second reference
    EXPECT_EQ(a->get_ref(), 2);
    EXPECT_EQ(group->max_size(), 2);
    EXPECT_EQ(group->get_child(1), b);
    EXPECT_EQ(group->get_child(2), nullptr);
    a->del_ref();
    b->del_ref();
    EXPECT_EQ(deaths, 0);
    group->del_ref();
    EXPECT_EQ(deaths, 2);
}

TEST(srichbox_line, places_pieces_with_spacing_on_the_line_bottom) {
    int deaths = 0;
    auto* group = new sui::smultibase();
    auto* wide = (new box(&deaths))->place(0, 0, 60, 20);
    auto* tall = (new box(&deaths))->place(0, 0, 30, 40);
    group->add_child(wide);
    group->add_child(tall);
    wide->del_ref();
    tall->del_ref();

    auto* line = new sui::srichbox_line(5);
    line->add(group, 0);
    line->add(group, 1);
    line->add(group, 2);   // out of range: ignored
    line->add(group, -1);  // ignored
    line->add(nullptr, 0);
    group->del_ref();  // the line's entries keep it
    EXPECT_EQ(line->piece_count(), 2u);
    EXPECT_EQ(wide->get_x(), 5);
    EXPECT_EQ(tall->get_x(), 70);
    EXPECT_EQ(line->get_width(), 100);
    EXPECT_EQ(line->get_height(), 40);

    line->set_position(0, 10);
    EXPECT_FALSE(line->is_laid_out());
    line->layout();
    EXPECT_TRUE(line->is_laid_out());
    EXPECT_EQ(wide->get_y(), 30);  // 10 + 40 - 20
    EXPECT_EQ(tall->get_y(), 10);
    line->set_position(0, 10);
    EXPECT_TRUE(line->is_laid_out());

    line->start_run();
    line->visit(0, 0, 1, 1, 1, false);  // lays out, then draws each piece
    EXPECT_EQ(wide->starts, 1);
    EXPECT_EQ(tall->draws, 1);
    delete line;
    EXPECT_EQ(deaths, 2);
}

}  // namespace
