// Small pieces the benchmark programs share: wall time, medians, timing an
// outside program, and the curl command that fetches files over one connection.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "remote/ftp_connection.h"

extern char** environ;

namespace pallax::bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A relative path of a record ('\\' between names) in the native spelling.
inline std::string Slashed(std::string rel) {
  for (char& c : rel)
    if (c == '\\') c = '/';
  return rel;
}

// Writes bytes to p, making its folders first.
inline void Write(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Runs a program found on the PATH and returns its wall time in seconds, or -1
// when it could not be started or did not exit with 0. env: "NAME=value"
// entries replacing the environment (nullptr keeps this process's).
inline double RunTimed(std::vector<std::string> args, std::vector<std::string>* env = nullptr) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (env) {
    for (std::string& e : *env) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
  const auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), env ? envp.data() : environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    return -1;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double s = Seconds(Clock::now() - start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", argv[0], status);
    return -1;
  }
  return s;
}

// One curl process fetching (remote name, local file) pairs from the server's
// working directory over one connection.
inline std::vector<std::string> CurlFetchArgs(const FtpParams& p,
                                              const std::vector<std::pair<std::string, std::filesystem::path>>& files) {
  std::vector<std::string> args = {"curl", "-sS", "-4", "--noproxy", "*", "--ftp-method", "singlecwd",
                                   "-u", p.user + ":" + p.password};
  const std::string base = "ftp://127.0.0.1:" + std::to_string(p.port) + "/%2F" + p.directory.substr(1) + "/";
  for (const auto& [name, local] : files) {
    args.push_back(base + name);
    args.push_back("-o");
    args.push_back(local.string());
  }
  return args;
}

}  // namespace pallax::bench
