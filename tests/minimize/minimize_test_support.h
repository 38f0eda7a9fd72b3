#pragma once

// Small helpers shared by the minimizer tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hessian/compressed_rows.h"

namespace kelbrix::testing {

// Compressed rows of the upper triangle of a dense symmetric matrix: the
// diagonal always, the other entries when they are not zero.
inline CompressedRows rows_from_dense(const std::vector<std::vector<double>>& a) {
  CompressedRows rows;
  rows.n = static_cast<int>(a.size());
  rows.csr_row_start.push_back(0);
  for (int i = 0; i < rows.n; ++i) {
    rows.csr_column.push_back(i);
    rows.csr_value.push_back(a[i][i]);
    for (int j = i + 1; j < rows.n; ++j) {
      if (a[i][j] != 0.0) {
        rows.csr_column.push_back(j);
        rows.csr_value.push_back(a[i][j]);
      }
    }
    rows.csr_row_start.push_back(static_cast<std::int64_t>(rows.csr_value.size()));
  }
  return rows;
}

inline std::vector<std::string> read_lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::vector<std::string> split_lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::string padded(const std::string& text, std::size_t length = 60) {
  std::string field = text;
  field.resize(length, ' ');
  return field;
}

// Runs each test in a fresh temporary directory and restores the old one after.
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::filesystem::current_path();
    std::random_device seed;
    dir_ = std::filesystem::temp_directory_path() /
           ("kelbrix_minimize_" + std::to_string(seed()) + "_" + std::to_string(seed()));
    std::filesystem::create_directories(dir_);
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

 private:
  std::filesystem::path old_;
  std::filesystem::path dir_;
};

}  // namespace kelbrix::testing
