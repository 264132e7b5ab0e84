// A tiny shared module that the dynamic library tests load under various names.
extern "C" __attribute__((visibility("default"))) int corvadyneTestModuleAnswer() { return 42; }
