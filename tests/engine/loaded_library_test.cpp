/*
 * Opens a real shared library by name, binds a function from it to a typed pointer and calls it,
 * then checks that a missing function or library fails with an error naming it.
 */
#include "engine/loaded_library.h"

#include <gtest/gtest.h>

#include <cmath>

namespace rotunda {
namespace {

TEST(LoadedLibrary, BindsWhatTheLibraryHasAndNamesWhatIsMissing) {
  std::string error;
  const auto libm = LoadedLibrary::Open("libm.so.6", &error);
  ASSERT_TRUE(libm) << error;
  double (*cosine)(double) = nullptr;
  ASSERT_TRUE(libm->Bind(cosine, "cos", &error)) << error;
  EXPECT_DOUBLE_EQ(cosine(0.5), std::cos(0.5));

  // Starts null so that a failed Bind can be seen to leave it null.
  void (*missing)() = nullptr;
  EXPECT_FALSE(libm->Bind(missing, "no_such_function_here", &error));
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(error, "libm.so.6 has no no_such_function_here");

  EXPECT_FALSE(LoadedLibrary::Open("libno-such-library.so.9", &error));
  EXPECT_NE(error.find("cannot load libno-such-library.so.9: "), std::string::npos) << error;
}

}  // namespace
}  // namespace rotunda
