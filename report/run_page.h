// The report page of one run: its luminance image with the tile grid, the
// legend of the colour coding and every tile's numbers on hover, the
// half-size colour image, the histograms and percentiles, the light figures,
// and the run's parameter and EXIF echo.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "eps_grid.h"
#include "pixmap.h"
#include "results.h"
#include "run_context.h"

namespace report {

struct RunInput {
  std::string tablesName;  // the tables file as named on the command line
  tables::Results results;
  tables::ReadReport read;
  RunContext context;
  RunOptions options;
  std::optional<Pixmap> coded, half;  // the luminance and half-size images, when read
  std::string codedName, halfName;
  std::optional<EpsCheck> eps;        // the EPS grid's check, when it was read
  std::string epsName;
  std::vector<std::string> notes;     // what the report could not show, and why
};

std::string runPage(const RunInput& input);

// The text of a luminance reading of the percentile row `percent` ("50"), or
// empty when the row or its readings are absent.
std::string percentileLuminance(const tables::Results& results, const std::string& percent);

// The value text of a named light quantity, or empty.
std::string quantityValue(const tables::Results& results, const std::string& name);

}  // namespace report
