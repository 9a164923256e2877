// The protocol description lines of one parameter of each scalar kind, in the order the script bridge's
// tests and fuzz target send and read them (bool, char, uchar, short, ushort, int, uint, float, double,
// int64, string), to be put inside a function of a description text.
#pragma once

#define TEST_SUPPORT_SCALAR_PARAMS \
    "        bool b\n"             \
    "        char c\n"             \
    "        uchar uc\n"           \
    "        short s\n"            \
    "        ushort us\n"          \
    "        int i\n"              \
    "        uint u\n"             \
    "        float f\n"            \
    "        double d\n"           \
    "        int64 l\n"            \
    "        string text\n"
