// The desktop executable: the host with the tables linked into this binary.
// Arguments are ignored: the program has no command-line behaviour.
#include "embedded_assets.hpp"

int main() { return ordavia::runHost(ordavia::linkedAssets()); }
