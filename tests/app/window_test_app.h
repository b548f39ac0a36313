#pragma once

// The player's application for the tests of its real window on Qt's offscreen platform, made
// by window_test_main.cpp before any test runs, and the clips they open.
#include <QTemporaryDir>
#include <string>
#include <string_view>

#include "app/qt/quenta_app.h"

namespace velmora::testing {

extern CQuentaApp* the_app;
extern QTemporaryDir* the_dir;

// Writes the window tests' clip (window_test_clip.h) to `name` in the test's folder.
std::string WriteClip(const char* name, int frames, std::string_view title = {});

}  // namespace velmora::testing
