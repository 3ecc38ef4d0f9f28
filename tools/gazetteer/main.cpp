// gazetteer: the offline search database tool. Its verbs are in commands.cpp.
#include "common/command.hpp"
#include "gazetteer/commands.hpp"

int main(int argc, char** argv) {
  return ordavia::args::runCommand("gazetteer", ordavia::gazetteer::commands(), argc, argv);
}
