#pragma once

// Test helper: runs the independent ML-DSA implementations used as oracles (testdata/
// noble_oracle.mjs over @noble/post-quantum, testdata/python_oracle.py over Python's
// cryptography) as child processes that take a JSON array of requests on stdin.

#include <expected>
#include <string>

#include <nlohmann/json.hpp>

namespace mldsa::testing {

// The command line of the noble oracle, installing the package into the build tree on first
// use; or why it cannot run (no node or npm, no network).
std::expected<std::string, std::string> noble_oracle();

// The command line of the Python oracle; or why it cannot run (no python3, or one whose
// cryptography lacks ML-DSA).
std::expected<std::string, std::string> python_oracle();

// Sends the requests and returns the oracle's array of results; throws std::runtime_error when
// the oracle fails.
nlohmann::json ask(const std::string& oracle, const nlohmann::json& requests);

}  // namespace mldsa::testing
