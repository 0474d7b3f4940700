#pragma once

// Test and benchmark helper: runs the independent ML-DSA implementations used as oracles (testdata/
// noble_oracle.mjs over @noble/post-quantum, testdata/python_oracle.py over Python's
// cryptography) as child processes that take a JSON array of requests on stdin.

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

namespace mldsa::testing {

// The node_modules folder holding @noble/post-quantum 0.8.0, installed into the build tree on
// first use; or why it cannot be had (no node or npm, no network).
std::expected<std::string, std::string> noble_modules();

// The command line of the noble oracle, installing the package into the build tree on first
// use; or why it cannot run (no node or npm, no network).
std::expected<std::string, std::string> noble_oracle();

// The command line of the Python oracle; or why it cannot run (no python3, or one whose
// cryptography lacks ML-DSA).
std::expected<std::string, std::string> python_oracle();

// Runs a shell command and returns its standard output; an error when it exits non-zero.
std::expected<std::string, std::string> command_output(const std::string& command);

// Quotes a text as one shell word.
std::string shell_quoted(const std::string& text);

// Sends the requests and returns the oracle's array of results; throws std::runtime_error when
// the oracle fails.
nlohmann::json ask(const std::string& oracle, const nlohmann::json& requests);

}  // namespace mldsa::testing
