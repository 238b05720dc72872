#include "export/export_worker.h"

#include <fmt/format.h>

#include <optional>
#include <system_error>

#include "export/look_adjustment.h"
#include "export/output_file.h"
#include "export/video_encode.h"
#include "filters/exposure.h"
#include "filters/filter_chain.h"
#include "slow/slow_plan.h"
#include "slow/slow_rate.h"

namespace vidora {
namespace {

std::optional<ExportJob> take_job(const WorkerContext& context) {
  auto queue = context.queue->lock();
  if (queue.poisoned() || queue->empty()) return std::nullopt;
  ExportJob job = std::move(queue->front());
  queue->pop_front();
  return job;
}

// Runs `update` on the batch state, empties this worker's slot and, when
// `emit` is set, sends a forced "batch-progress". A poisoned lock skips it all.
template <typename Update>
void finish_job(const WorkerContext& context, bool emit, Update update) {
  auto state = context.batch_state->lock();
  if (state.poisoned()) return;
  update(*state);
  state->slots[context.worker_index].reset();
  state->speeds[context.worker_index] = 0;
  if (emit) {
    emit_batch_progress(*state, *context.app, context.total, context.encoder_label, context.stage,
                        true);
  }
}

void record_failure(const WorkerContext& context, const ExportJob& job, std::string error) {
  finish_job(context, true, [&](BatchState& state) {
    state.failed_count += 1;
    state.progress[job.index] = 100;
    state.errors.push_back(std::move(error));
  });
}

void record_export(const WorkerContext& context, const ExportJob& job, const SlowPlan& plan,
                   std::uint64_t output_bytes) {
  const VideoItem& video = job.video;
  finish_job(context, true, [&](BatchState& state) {
    state.exported_count += 1;
    if (plan.apply) {
      state.slow_applied_count += 1;
    } else if (video.already_slow) {
      state.slow_already_count += 1;
    } else if (!fast_enough_for_slow_motion(video.fps)) {
      state.slow_low_fps_count += 1;
    }
    // A video that could have been slowed but was not (slow motion off)
    // counts in none of the three.
    state.progress[job.index] = 100;
    state.input_bytes += video.size_bytes;
    state.output_bytes += output_bytes;
  });
}

// The size of a written file; 0 when it cannot be read.
std::uint64_t written_size(const std::filesystem::path& path) {
  std::error_code error;
  std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

PresetParams look_for(const WorkerContext& context, const ExportJob& job) {
  // The request names only the preset, so the automatic look is measured
  // afresh for every video.
  PresetParams params =
      context.preset.is_auto
          ? analyze_exposure(job.video, job.source, context.tools, context.cancel_flag->token())
                .params
          : context.preset.params;
  return adjust_look(params, context.intensity, context.sharpness);
}

enum class JobEnd { kInvalid, kRecorded, kDropped };

JobEnd run_job(const WorkerContext& context, const ExportJob& job) {
  const VideoItem& video = job.video;
  // Normally the job's own number; a higher one only when another batch is
  // writing into the same folder.
  OutputFile output = OutputFile::claim(context.dest_dir, job.output_number);

  {
    auto state = context.batch_state->lock();
    if (!state.poisoned()) {
      state->slots[context.worker_index] = WorkerSlot{video.file_name, output.output_name()};
      state->speeds[context.worker_index] = 0;
      emit_batch_progress(*state, *context.app, context.total, context.encoder_label, context.stage,
                          true);
    }
  }

  const SlowPlan plan = plan_slow_motion(video, context.slow_all);

  EncodeRequest request;
  request.ffmpeg_path = context.tools.ffmpeg;
  request.video = video;
  request.source = job.source;
  request.filter_chain =
      build_filter_chain(look_for(context, job), video.is_hdr, picture_scale_for(video), plan,
                         video.interlaced ? FrameLayout::kInterlaced : FrameLayout::kProgressive);
  request.plan = plan;
  request.temp_path = output.temp_path();
  request.cancel_flag = context.cancel_flag;
  request.batch_state = context.batch_state;
  request.filter_threads = context.filter_threads;
  request.job_index = job.index;
  request.worker_index = context.worker_index;
  request.on_progress = make_export_progress_callback(*context.app, context.total,
                                                      context.encoder_label, context.stage);
  request.size_mode = context.size_mode;

  const Expected<void> encoded = encode_with_fallback(request, context.encoder);

  // The flag, not the result, is tested first: a cancelled job is dropped
  // even when its encode had just succeeded, and a kCancelled error is never
  // recorded as a failure.
  if (context.cancel_flag->raised()) {
    output.discard();
    finish_job(context, false, [](BatchState&) {});
    return JobEnd::kDropped;
  }
  if (!encoded) {
    output.discard();
    record_failure(context, job, fmt::format("{}: {}", video.file_name, encoded.error().message));
    return JobEnd::kRecorded;
  }
  auto placed = output.place();
  if (!placed) {
    output.discard();
    record_failure(
        context, job,
        fmt::format("{}: erro ao salvar arquivo ({})", video.file_name, placed.error().text()));
    return JobEnd::kRecorded;
  }
  record_export(context, job, plan, written_size(*placed));
  return JobEnd::kRecorded;
}

}  // namespace

void export_worker(const WorkerContext& context) {
  while (!context.cancel_flag->raised()) {
    std::optional<ExportJob> job = take_job(context);
    if (!job || run_job(context, *job) == JobEnd::kDropped) return;
  }
}

}  // namespace vidora
