/*
 * Checks the MD5 digest of the text abc against its known lower-case hex form.
 */
#include <gtest/gtest.h>

#include "core/math.h"

TEST(smoke, md5_of_abc) {
    clib::string hex;
    ASSERT_EQ(clib::math::md5("abc", 3, hex), 1);
    EXPECT_EQ(hex, "900150983cd24fb0d6963f7d28e17f72");
}
