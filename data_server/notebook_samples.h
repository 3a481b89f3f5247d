#pragma once

#include <cstdint>
#include <vector>

#include "data_server/passport.h"
#include "data_server/recording.h"
#include "data_server/track_layout.h"

namespace data_server {

// One record of a recording's default notebook and the defect it marks. The defect is planted
// into the recording's track layout, so the record always sits on echoes that match its text.
struct NotebookSample
{
  const char* type;
  const char* code;
  const char* description;
  const char* action;
  const char* placement;
  const char* exam;
  int32_t speed_limit;
  const char* channel;  // the channel that shows the defect best
  int32_t thread;       // the defect's rail: -1 the left rail, 1 the right rail
  int64_t mark_coord;   // where the views draw the defect's echoes in `channel`, mm
  TrackLayout::Planted planted;
};

// The samples of a recording: about ten, spread over its range, each on its own defect.
// A function of the passport and the channel scheme alone.
std::vector<NotebookSample> NotebookSamples(const Passport& passport,
                                            const std::vector<SchemeChannel>& channels);

// Only the planted defects of the samples, for the recording's track layout.
std::vector<TrackLayout::Planted> PlantedDefects(const Passport& passport,
                                                 const std::vector<SchemeChannel>& channels);

}  // namespace data_server
