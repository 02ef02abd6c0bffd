// framlet's opening lines, which every run that is not quiet prints first; the
// unit and whole-program tests expect the same bytes.
#pragma once

namespace front_test {

inline constexpr char kFramletBanner[] =
    "\nFRAMLET V2.5 - Autodesk Animator .FLC Builder\nMorph suite, 2026\n\n";

}  // namespace front_test
