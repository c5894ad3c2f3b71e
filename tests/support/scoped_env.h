#pragma once

// Sets (or with nullopt, unsets) an environment variable for one scope, and
// restores what was there. Tests that set HOME, XDG_CONFIG_HOME or APPDATA
// use it; environment changes are not thread-safe, so no test thread may be
// running meanwhile.

#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace router::testing {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (saved_) {
      ::setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

}  // namespace router::testing
