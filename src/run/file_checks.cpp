#include "run/file_checks.h"

#include <string>
#include <vector>

#include "ending/run_end.h"
#include "output/csv_tables.h"
#include "output/overview.h"
#include "table_limits.h"
#include "text/checked_io.h"

void checkFileNames(const Settings& s) {
  for (const std::string* name :
       {&s.mainFrameFile, &s.infoFile, &s.darkFrameFile, &s.offsetFrameFile, &s.epsFile,
        &s.halfImageFile, &s.logImageFile, &s.radialTableFile, &s.cylinderImageFile,
        &s.spectralFile, &s.jpegImageFile, &s.jpegTableFile}) {
    if (name->size() > limits::kMaxText)
      orderlyStop("A file name is longer than 255 characters.", kStatusBadParameter);
  }
  // The CSV files' names are the prefix and a suffix each.
  if (!s.csvPrefix.empty()) {
    for (const std::string& name : csvFileNames(s.csvPrefix)) {
      if (name.size() > limits::kMaxText)
        orderlyStop("A file name is longer than 255 characters.", kStatusBadParameter);
    }
  }
}

void checkOutputsAreNotInputs(const Settings& s, const FrameGeometry& geometry,
                              const FrameInputs& inputs) {
  std::vector<FileId> inputIds;
  FileId id;
  if (inputs.main.file.fileId(id)) inputIds.push_back(id);  // standard input too
  if (geometry.darkFrameUsed && inputs.dark.file.fileId(id)) inputIds.push_back(id);
  if (geometry.offsetFrameUsed && inputs.offset.file.fileId(id)) inputIds.push_back(id);
  if (s.jpegComparison && inputs.jpeg.fileId(id)) inputIds.push_back(id);
  // The info file is opened later; a missing one stops the run there.
  if (!s.infoFile.empty() && fileIdOf(s.infoFile, id)) inputIds.push_back(id);

  std::vector<const std::string*> outputs;
  for (const std::string* name : {&s.logImageFile, &s.halfImageFile, &s.epsFile})
    if (!name->empty()) outputs.push_back(name);
  if (s.spectralSums) outputs.push_back(&s.spectralFile);
  if (s.radialTable) outputs.push_back(&s.radialTableFile);
  if (s.cylinderImage) outputs.push_back(&s.cylinderImageFile);
  if (s.jpegComparison) outputs.push_back(&s.jpegTableFile);
  const std::string overview = kOverviewFile;
  if (s.appendOverview) outputs.push_back(&overview);
  const auto csvNames = csvFileNames(s.csvPrefix);
  if (!s.csvPrefix.empty())
    for (const std::string& name : csvNames) outputs.push_back(&name);

  for (const std::string* name : outputs) {
    if (!fileIdOf(*name, id)) continue;  // not there yet: nothing to destroy
    for (const FileId& input : inputIds) {
      if (id == input)
        orderlyStop("An output file is one of the input files.", kStatusBadParameter);
    }
  }
}
