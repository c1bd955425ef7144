#include "run/file_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "ending/run_end.h"
#include "output/csv_tables.h"
#include "output/overview.h"
#include "table_limits.h"
#include "text/checked_io.h"

namespace {

constexpr const char* kOutputIsInput = "An output file is one of the input files.";
constexpr const char* kOutputsCollide = "Two output files are the same file.";

// The output files the run writes, by name, the overview file included.
std::vector<std::string> outputNames(const Settings& s) {
  std::vector<std::string> names;
  names.reserve(8 + kCsvFileCount);
  for (const std::string* name : {&s.logImageFile, &s.halfImageFile, &s.epsFile})
    if (!name->empty()) names.push_back(*name);
  if (s.spectralSums) names.push_back(s.spectralFile);
  if (s.radialTable) names.push_back(s.radialTableFile);
  if (s.cylinderImage) names.push_back(s.cylinderImageFile);
  if (s.jpegComparison) names.push_back(s.jpegTableFile);
  if (s.appendOverview) names.push_back(kOverviewFile);
  if (!s.csvPrefix.empty())
    for (const std::string& name : csvFileNames(s.csvPrefix)) names.push_back(name);
  return names;
}

// Where an output name leads: the file it names when that exists; otherwise
// the folder it would be created in and its last component. The name and the
// component are views of the output's name, which outlives its place.
struct Place {
  std::string_view name;
  bool exists = false;
  bool regular = false;  // an existing regular file
  FileId id;
  bool folderKnown = false;
  FileId folder;
  std::string_view leaf;
};

Place placeOf(const std::string& name) {
  Place p;
  p.name = name;
  struct stat st;
  if (::stat(name.c_str(), &st) == 0) {
    p.exists = true;
    p.regular = S_ISREG(st.st_mode);
    p.id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return p;
  }
  const std::size_t slash = name.rfind('/');
  p.leaf = slash == std::string::npos ? p.name : p.name.substr(slash + 1);
  p.folderKnown = fileIdOf(slash == std::string::npos ? "." : name.substr(0, slash + 1), p.folder);
  return p;
}

// Two outputs that would write one file ("a.ppm" and "./a.ppm", a link and
// its target). A device or a FIFO named twice destroys nothing and passes.
bool writeOneFile(const Place& a, const Place& b) {
  if (a.exists || b.exists) return a.regular && b.regular && a.id == b.id;
  if (a.folderKnown && b.folderKnown) return a.folder == b.folder && a.leaf == b.leaf;
  return a.name == b.name;
}

bool isOneOf(const FileId& id, const std::vector<FileId>& ids) {
  for (const FileId& other : ids)
    if (other == id) return true;
  return false;
}

// Standard output when it is a regular file (what is written to a terminal,
// a pipe or a device destroys no file); size is its length.
bool standardOutputFile(FileId& id, std::uint64_t& size) {
  struct stat st;
  if (::fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

// The files the output open check compares with, for the run under way.
struct OpenedFiles {
  std::vector<FileId> inputs;
  std::vector<FileId> outputs;  // regular files only, standard output included
};

OpenedFiles& openedFiles() {
  static OpenedFiles files;
  return files;
}

// An output just opened, before it is truncated or written: between the
// checks below and its opening, its name may have come to lead to an input
// (a symlink made by another process in a shared folder) or to another output.
void checkOpenedOutput(const FileId& id, bool regular) {
  OpenedFiles& files = openedFiles();
  if (isOneOf(id, files.inputs)) orderlyStop(kOutputIsInput, kStatusBadParameter);
  if (!regular) return;
  if (isOneOf(id, files.outputs)) orderlyStop(kOutputsCollide, kStatusBadParameter);
  files.outputs.push_back(id);
}

}  // namespace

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

  // Standard output into an input ("> night.txt" naming the info file): the
  // shell has emptied it already, so the message may stand there; an input
  // that still holds its bytes (">>") is left exactly as it is.
  FileId stdoutId;
  std::uint64_t stdoutSize = 0;
  const bool stdoutIsFile = standardOutputFile(stdoutId, stdoutSize);
  if (stdoutIsFile && isOneOf(stdoutId, inputIds)) {
    if (stdoutSize != 0) out().silence();
    orderlyStop(kOutputIsInput, kStatusBadParameter);
  }

  const std::vector<std::string> names = outputNames(s);
  std::vector<Place> places;
  places.reserve(names.size());
  for (const std::string& name : names) places.push_back(placeOf(name));
  for (const Place& p : places)
    if (p.exists && isOneOf(p.id, inputIds)) orderlyStop(kOutputIsInput, kStatusBadParameter);
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (stdoutIsFile && places[i].regular && places[i].id == stdoutId)
      orderlyStop(kOutputsCollide, kStatusBadParameter);
    for (std::size_t j = i + 1; j < places.size(); ++j)
      if (writeOneFile(places[i], places[j])) orderlyStop(kOutputsCollide, kStatusBadParameter);
  }

  // Every output is checked again once it is open, before it is truncated.
  OpenedFiles& files = openedFiles();
  files.inputs = inputIds;
  files.outputs.clear();
  files.outputs.reserve(places.size() + 1);
  if (stdoutIsFile) files.outputs.push_back(stdoutId);
  setOutputOpenCheck(checkOpenedOutput);
}

void endOutputChecks() { setOutputOpenCheck({}); }
