// Headless Chromium for the report tests: it opens a page from a file, prints
// the page's document after its scripts ran, or takes a screenshot; and a
// reader for the screenshots it writes.
#pragma once

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "e2e/e2e_util.h"

namespace browser {

inline const char* kChromium = "/usr/bin/chromium";

inline bool available() { return ::access(kChromium, X_OK) == 0; }

// Runs Chromium once on the page with a fresh profile and home folder of its
// own under `dir`; `what` is "--dump-dom" or "--screenshot=PATH".
inline e2e::RunResult open(const std::string& page, const std::string& what, const std::string& dir,
                           int height = 1400) {
  static int runs = 0;
  const std::string home = dir + "/chromium-home-" + std::to_string(++runs);
  std::filesystem::create_directories(home + "/profile");
  std::vector<std::string> args = {"--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                   "--disable-background-networking", "--disable-component-update",
                                   "--disable-sync", "--disable-dev-shm-usage", "--user-data-dir=" + home + "/profile",
                                   "--window-size=1280," + std::to_string(height), what,
                                   "file://" + page};
  if (::geteuid() == 0) args.insert(args.begin(), "--no-sandbox");
  return e2e::runProgram(kChromium, args, dir, "", 120.0, [home] { ::setenv("HOME", home.c_str(), 1); });
}

inline std::string dom(const std::string& page, const std::string& dir) {
  return open(page, "--dump-dom", dir).out;
}

struct Screenshot {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
};

inline bool readPng(const std::string& path, Screenshot& shot) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  shot.width = static_cast<int>(image.width);
  shot.height = static_cast<int>(image.height);
  shot.rgb.resize(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, shot.rgb.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// The HTML text of the page decoded: the five entities the report writes.
inline std::string unescaped(std::string s) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
      s.replace(at, std::strlen(from), to);
  return s;
}

// Every luminance shown on the page: the elements of class "lum" by the place
// of the tables they name (data-src), with their texts.
inline std::vector<std::pair<std::string, std::string>> luminances(const std::string& dom) {
  std::vector<std::pair<std::string, std::string>> out;
  static const std::regex element(R"RE(class="lum" data-src="([^"]*)"[^>]*>([^<]*)<)RE");
  for (auto it = std::sregex_iterator(dom.begin(), dom.end(), element); it != std::sregex_iterator(); ++it)
    out.emplace_back(unescaped((*it)[1]), unescaped((*it)[2]));
  return out;
}

}  // namespace browser
