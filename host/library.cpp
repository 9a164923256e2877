// The shared library the game's Java side loads. Its natives and everything they reach are linked in
// from the layers' static libraries; this file only gives the library a translation unit of its own.
