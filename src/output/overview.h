// The overview file "overview_gtb.txt": one line appended per completed run.
#pragma once

#include <string>

#include "totals.h"
#include "calibration/calibration.h"
#include "calibration/exif_info.h"
#include "frames/dark_correction.h"
#include "frames/frame_geometry.h"
#include "settings.h"

inline constexpr const char* kOverviewFile = "overview_gtb.txt";

// The text appended by one run (the heading lines of -WH and the run's line).
std::string overviewText(const Settings& settings, const FrameGeometry& geometry,
                         const ExifInfo& info, const Calibration& calibration,
                         const DarkState& dark, const ImageTotals totals[4]);
// Appends it to the overview file in the current directory with one write.
void appendOverviewLine(const Settings& settings, const FrameGeometry& geometry,
                        const ExifInfo& info, const Calibration& calibration,
                        const DarkState& dark, const ImageTotals totals[4]);
