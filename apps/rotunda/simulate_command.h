// `rotunda simulate`: the balance simulator's command line.
#pragma once

#include <filesystem>

namespace rotunda {

// argv[0] is "simulate". `dataFiles` and `builtFiles` are the program's data/ and share/rotunda.
// Returns the exit status: 0, 1 for a run that failed, 2 for a bad option or input file.
int SimulateMain(int argc, char** argv, const std::filesystem::path& dataFiles,
                 const std::filesystem::path& builtFiles);

}  // namespace rotunda
