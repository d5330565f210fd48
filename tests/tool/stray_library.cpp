// A shared object that exports GetFilterTable but hands out no table: what
// the tool must refuse as a module.
extern "C" __attribute__((visibility("default"))) void* GetFilterTable() { return nullptr; }
