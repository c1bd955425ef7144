// The parts every page of the report shares: the document head with its
// style sheet, and the end of the document.
#pragma once

#include <string>

namespace report {

std::string pageStart(const std::string& title);
std::string pageEnd();

}  // namespace report
