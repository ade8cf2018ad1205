// Test support: tests that draw real text need an installed Japanese font.
#pragma once

#include <gtest/gtest.h>

#include "platform/font.h"

#define KOBAL_SKIP_WITHOUT_JAPANESE_FONT()                                                          \
  do {                                                                                              \
    if (!platform::JapaneseFontInstalled()) {                                                       \
      GTEST_SKIP() << "no font with Japanese characters is installed (scripts/install-deps adds one)"; \
    }                                                                                               \
  } while (0)
