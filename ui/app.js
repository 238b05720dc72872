/*
 * Vidora page script.
 *
 * The bridge. Before this page's scripts run, the shell defines
 * window.vidoraBridge with exactly four methods:
 *
 *   invoke(cmd, args)     -> Promise of the command's JSON value (null for
 *                            commands that return nothing); rejected with the
 *                            command's error, a sentence ready to show.
 *                            args is one object of named arguments, or
 *                            undefined for commands that take none.
 *   listen(event, fn)     -> Promise that settles once the subscription
 *                            stands; fn is called with { payload } for every
 *                            event of that name. Never unsubscribed.
 *   openDialog(options)   -> Promise of the chosen path as text, or null when
 *                            the user cancels. Used only as a folder picker:
 *                            { directory: true, multiple: false, title }.
 *   appVersion()          -> Promise of the application's version text.
 *
 * Only the wrappers invoke(), listen() and openDialog() below and the about
 * panel's version line touch that object. Elements carrying the attribute
 * data-drag-region (the top bar and two of its groups) move the window when
 * pressed and dragged; their children, such as buttons, do not.
 *
 * Everything the core or a file supplies (names, notes, error texts) is set
 * with textContent, never parsed as markup.
 *
 * This file shares one scope with gl-player.js, which is loaded first. The
 * functions that format values and resolve colour parameters touch neither
 * the DOM nor the bridge, so they can be loaded and tested outside a page;
 * nothing runs against the DOM unless a document exists.
 */
"use strict";

// ---------- Bridge wrappers ----------

function bridgeObject() {
  const bridge = typeof window !== "undefined" ? window.vidoraBridge : undefined;
  if (!bridge) throw new Error("A ponte com o Vidora não está disponível.");
  return bridge;
}

function invoke(cmd, args) {
  try {
    return Promise.resolve(bridgeObject().invoke(cmd, args));
  } catch (err) {
    return Promise.reject(err);
  }
}

function listen(event, handler) {
  try {
    return Promise.resolve(bridgeObject().listen(event, handler));
  } catch (err) {
    return Promise.reject(err);
  }
}

function openDialog(options) {
  try {
    return Promise.resolve(bridgeObject().openDialog(options));
  } catch (err) {
    return Promise.reject(err);
  }
}

// A rejection is normally the core's sentence; an Error from the bridge itself
// should still read as a sentence, not as "Error: ...".
function errorText(err) {
  if (err instanceof Error) return err.message;
  return String(err);
}

// ---------- Constants ----------

const SHARP_AMOUNTS = { off: 0.0, soft: 0.45, precise: 0.8, strong: 1.25 };
const SLOW_RATE = 0.5;
const SIZE_MODE_HINTS = {
  light: "Leve (menor tamanho)",
  medium: "Médio (equilíbrio ideal)",
  high: "Alto (máxima fidelidade)",
};
const TOAST_MS = 5200;

// The picture a parameter record gives when it changes nothing; intensity
// moves every value from here towards the look.
const NEUTRAL_PARAMS = {
  brightness: 0,
  contrast: 1,
  gamma: 1,
  saturation: 1,
  vibrance: 0,
  temperature: 0,
  shadowRgb: [0, 0, 0],
  highlightRgb: [0, 0, 0],
};
const SCALAR_KEYS = ["brightness", "contrast", "gamma", "saturation", "vibrance", "temperature"];
const TRIPLE_KEYS = ["shadowRgb", "highlightRgb"];

const VIEW_STEPS = { home: 0, preview: 1, export: 2, done: 3 };

// ---------- State ----------

const state = {
  presets: [],
  videos: [],
  currentIndex: 0,
  selectedPresetId: "auto",
  autoCache: new Map(),
  intensity: 1.0,
  sharpness: "precise",
  sizeMode: "medium",
  splitEnabled: false,
  splitPos: 0.5,
  destDir: "",
  proxyTried: new Set(),
  // id -> URL of the compatible copy, so a later visit plays the copy
  // directly instead of failing on the original again.
  proxyUrls: new Map(),
  // id -> why no compatible copy could be made; the analysis bar keeps
  // saying so for that video, whichever answer comes last.
  proxyFailures: new Map(),
  slowAll: false,
  // Counts the lists installed; the addresses the player loads carry it.
  // Every scan numbers its videos from v0001, so an answer about an id is
  // told apart from one about the same id in an earlier list by the scan it
  // was asked in.
  scan: 0,
};

function el(id) {
  return document.getElementById(id);
}

let videoEl = null;
let canvasEl = null;
let glPlayer = null;
let toastTimer = 0;
let splitDragging = false;
// A list that a scan answered while a batch was running; it is installed when
// the batch ends, since the export view has no way out but that end.
let pendingScan = null;

// ---------- Formatting ----------

function formatBytes(bytes) {
  const n = Number(bytes);
  if (bytes === null || bytes === undefined || !Number.isFinite(n) || n <= 0) return "0 MB";
  const gigabytes = n / 1024 ** 3;
  if (gigabytes >= 1) return gigabytes.toFixed(2) + " GB";
  return (n / 1024 ** 2).toFixed(1) + " MB";
}

function formatTime(sec) {
  if (typeof sec !== "number" || !Number.isFinite(sec) || sec < 0) return "00:00";
  const minutes = Math.floor(sec / 60);
  const seconds = Math.floor(sec % 60);
  return String(minutes).padStart(2, "0") + ":" + String(seconds).padStart(2, "0");
}

function fmtFps(fps) {
  const rounded = Math.round(Number(fps) * 100) / 100;
  return String(rounded).replace(".", ",");
}

function countText(count, singular, plural) {
  return count + " " + (count === 1 ? singular : plural);
}

function videoCountText(count) {
  return countText(count, "vídeo", "vídeos");
}

function exportButtonText(count) {
  return "Exportar " + videoCountText(count);
}

// Halves round up, also for the percentages shown in the export view.
function roundHalfUp(value) {
  return Math.floor(Number(value) + 0.5);
}

function percentText(value) {
  return roundHalfUp(value) + "%";
}

// The "Tamanho reduzido" box, or null while nothing has been written yet.
function savedText(inputBytes, outputBytes) {
  const input = Number(inputBytes);
  const output = Number(outputBytes);
  if (!(input > 0 && output > 0)) return null;
  const p = roundHalfUp((1 - output / input) * 100);
  return p > 0 ? "-" + p + "% (" + formatBytes(output) + ")" : formatBytes(output);
}

// The done view's icon and title. A batch with failures never reads as a
// success; a cancel is told as such whatever else happened.
function batchOutcome(cancelled, exportedCount, errorCount) {
  if (cancelled) return { icon: "!", title: "Exportação cancelada" };
  if (errorCount > 0 && exportedCount === 0) return { icon: "!", title: "Nenhum vídeo foi exportado" };
  if (errorCount > 0) return { icon: "!", title: "Lote exportado com falhas" };
  return { icon: "✓", title: "Lote exportado com sucesso" };
}

function elapsedText(sec) {
  const n = Number(sec);
  return (Number.isFinite(n) ? n : 0).toFixed(1) + "s";
}

function slowSummary(summary) {
  if (!summary.slowEnabled) return "Slow-motion 50%: desligado.";
  let line =
    "Slow-motion 50%: aplicado em " +
    videoCountText(Number(summary.slowAppliedCount) || 0) +
    " de " +
    (Number(summary.exportedCount) || 0) +
    ".";
  const remarks = [];
  const already = Number(summary.slowAlreadyCount) || 0;
  const lowFps = Number(summary.slowLowFpsCount) || 0;
  if (already > 0) {
    remarks.push(
      videoCountText(already) + (already === 1 ? " já em slow (só exportado)" : " já em slow (só exportados)"),
    );
  }
  if (lowFps > 0) {
    remarks.push(
      videoCountText(lowFps) +
        (lowFps === 1 ? " com menos de 59 fps (só exportado)" : " com menos de 59 fps (só exportados)"),
    );
  }
  if (remarks.length > 0) line += " " + remarks.join("; ") + ".";
  return line;
}

// ---------- Colour parameters ----------

function sharpAmount(key) {
  return Object.prototype.hasOwnProperty.call(SHARP_AMOUNTS, key) ? SHARP_AMOUNTS[key] : 0.8;
}

function mixFromNeutral(neutral, base, t) {
  const b = Number(base);
  if (!Number.isFinite(b)) return neutral;
  return neutral + (b - neutral) * t;
}

// base: the params of the look (a preset's, or the video's analysis);
// intensity 0..1; the sharpness amount comes from the user's choice alone.
function resolveParams(base, intensity, sharpnessKey) {
  const source = base || {};
  const result = {};
  for (const key of SCALAR_KEYS) {
    result[key] = mixFromNeutral(NEUTRAL_PARAMS[key], source[key], intensity);
  }
  for (const key of TRIPLE_KEYS) {
    const triple = Array.isArray(source[key]) ? source[key] : [];
    result[key] = NEUTRAL_PARAMS[key].map((neutral, i) => mixFromNeutral(neutral, triple[i], intensity));
  }
  result.sharpness = sharpAmount(sharpnessKey);
  return result;
}

function selectedPreset() {
  if (state.presets.length === 0) return null;
  return state.presets.find((p) => p.id === state.selectedPresetId) || state.presets[0];
}

function currentVideo() {
  return state.videos[state.currentIndex] || null;
}

function resolveCurrentParams() {
  const preset = selectedPreset();
  if (!preset) return null;
  const video = currentVideo();
  const analysis = preset.isAuto && video ? state.autoCache.get(video.id) : undefined;
  const base = analysis ? analysis.params : preset.params;
  return resolveParams(base, state.intensity, state.sharpness);
}

// ---------- Slow motion ----------

function slowActive(video) {
  return Boolean(state.slowAll && video && video.slowStatus === "eligible");
}

function slowTagOf(video) {
  if (!state.slowAll || !video) return null;
  if (video.slowStatus === "eligible") {
    return {
      kind: "apply",
      text: "Slow 50% será aplicado",
      tooltip:
        "Sai a " +
        video.slowOutFps +
        " fps e dura o dobro do vídeo original (" +
        formatTime(Number(video.durationSec) * 2) +
        ")",
    };
  }
  if (video.slowStatus === "alreadySlow") {
    return {
      kind: "already",
      text: video.slowSource === "camera" ? "Já em slow (câmera): só exporta" : "Já em slow: só exporta",
      tooltip: video.slowNote || "Os metadados dizem que este vídeo já está em slow-motion",
    };
  }
  return {
    kind: "low",
    text: "Menos de 59 fps: sem slow",
    tooltip: "Este vídeo tem " + fmtFps(video.fps) + " fps; só vídeos de 59 fps ou mais recebem slow",
  };
}

function videoMetaLine(video, slowOn) {
  const outFps = slowOn ? video.slowOutFps : 30;
  let line =
    `${video.width}×${video.height} → ${video.outWidth}×${video.outHeight}` +
    ` · ${fmtFps(video.fps)} fps → ${outFps} fps`;
  if (slowOn) line += " (slow 50%)";
  line += " · " + formatBytes(video.sizeBytes);
  if (video.isHdr) line += " · HDR";
  return line;
}

// The texts of the slow-motion chip, the output summary and the badge.
function slowTexts(slowAll, videos) {
  const n = videos.length;
  const eligible = videos.filter((v) => v.slowStatus === "eligible");
  const e = eligible.length;
  const sixty = slowAll && eligible.some((v) => Number(v.slowOutFps) === 60);
  let summary = "Desligado";
  let outSlow = "Desligado";
  if (slowAll) {
    summary = n > 0 ? e + " de " + n + " com slow" : "Ligado";
    if (n === 0) outSlow = "50% (59 fps ou mais)";
    else outSlow = "50% em " + e + " de " + n + (n === 1 ? " vídeo" : " vídeos");
  }
  return {
    summary,
    outSlow,
    outFormat: sixty ? "MP4 · 1080p · 30 ou 60 fps" : "MP4 · 1080p · 30 fps",
    badge: slowAll ? "1080p · Slow 50% · Sem áudio" : "1080p · Sem áudio",
  };
}

// ---------- Export ----------

function buildExportRequest(destDir) {
  return {
    destDir,
    presetId: state.selectedPresetId,
    intensity: state.intensity,
    sharpness: state.sharpness,
    sizeMode: state.sizeMode,
    slowAll: state.slowAll,
    videos: state.videos,
  };
}

function exportStageText(slowAll) {
  return slowAll
    ? "1080p · Proporção original · Sem áudio · Slow-motion 50%"
    : "1080p · Proporção original · Sem áudio";
}

// ---------- Renderer access ----------

// Stands in for the renderer when its script did not load; the page then
// works on without a live picture, as it does without WebGL 2.
const NO_RENDERER = {
  clearPicture() {},
  setParams() {},
  setSplit() {},
  setShowOriginal() {},
  startLoop() {},
  stopLoop() {},
};

function makeRenderer(canvas, video) {
  const Renderer = typeof window !== "undefined" ? window.VidoraGLPlayer : undefined;
  if (typeof Renderer !== "function") return NO_RENDERER;
  try {
    return new Renderer(canvas, video);
  } catch (err) {
    console.error("preview renderer unavailable:", err);
    return NO_RENDERER;
  }
}

// A frame the renderer may not read (for example a source without the
// cross-origin header) throws from its draw; the controls must still react.
function callRenderer(method, ...args) {
  try {
    glPlayer[method](...args);
  } catch (err) {
    console.error("preview renderer:", method, err);
  }
}

// ---------- Views, toast ----------

function showView(name) {
  for (const view of Object.keys(VIEW_STEPS)) {
    el("view-" + view).classList.toggle("active", view === name);
  }
  const number = Object.prototype.hasOwnProperty.call(VIEW_STEPS, name) ? VIEW_STEPS[name] : 0;
  document.querySelectorAll(".stepper .step").forEach((step, i) => {
    step.classList.toggle("active", i === Math.min(number, 2));
    step.classList.toggle("done", i < number);
  });
  if (name === "preview") {
    callRenderer("startLoop");
  } else {
    callRenderer("stopLoop");
    videoEl.pause();
  }
}

function isViewShown(name) {
  return el("view-" + name).classList.contains("active");
}

function isPreviewShown() {
  return isViewShown("preview");
}

function toast(text) {
  const box = el("toast");
  box.textContent = text;
  box.classList.remove("hidden");
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => box.classList.add("hidden"), TOAST_MS);
}

// The address the player loads for a video of the installed list, or for its
// compatible copy. Every scan gives the same addresses to its first videos,
// and a browser that keeps media by address would play an earlier folder's
// clip under the new name; the media server ignores the query. The time of
// the page's load is part of it because a page loaded anew counts its scans
// from 1 again, and a media cache may outlive the page.
const PAGE_LOAD_MARK = Date.now().toString(36);

function scanAddress(url) {
  const text = String(url);
  return text + (text.includes("?") ? "&" : "?") + "scan=" + PAGE_LOAD_MARK + "-" + state.scan;
}

// Whether an answer asked for the video `id` during scan `scan` concerns the
// video now in the player.
function isInPlayer(scan, id) {
  const shown = currentVideo();
  return scan === state.scan && shown !== null && shown.id === id;
}

function playVideo() {
  const started = videoEl.play();
  if (started && typeof started.catch === "function") started.catch(() => {});
}

// ---------- Import ----------

async function pickSourceFolder() {
  el("home-error").classList.add("hidden");
  let folder = null;
  try {
    folder = await openDialog({ directory: true, multiple: false, title: "Escolha a pasta com os vídeos" });
  } catch (err) {
    console.error("folder picker:", err);
  }
  if (!folder) return;

  const pick = el("btn-pick-source");
  pick.disabled = true;
  pick.textContent = "Lendo vídeos...";
  try {
    let videos;
    try {
      videos = await invoke("scan_folder", { path: folder });
    } catch (err) {
      const line = el("home-error");
      line.textContent = errorText(err);
      line.classList.remove("hidden");
      // "Trocar pasta" keeps the preview and its list in sight; the line
      // of the hidden home view would leave the user believing the new
      // folder was listed.
      if (isPreviewShown()) toast(errorText(err));
      return;
    }
    await receiveScan(Array.isArray(videos) ? videos : []);
  } finally {
    pick.disabled = false;
    pick.textContent = "Importar pasta de vídeos";
  }
}

async function receiveScan(videos) {
  if (isViewShown("export")) {
    pendingScan = videos;
    return;
  }
  pendingScan = null;
  installScan(videos);
  showView("preview");
  await loadVideoAt(0);
}

// Installs the list kept back while a batch ran; the view stays as the
// batch's end left it.
function installPendingScan() {
  if (pendingScan === null) return;
  const videos = pendingScan;
  pendingScan = null;
  installScan(videos);
  loadVideoAt(0);
}

function installScan(videos) {
  state.scan += 1;
  state.videos = videos;
  state.autoCache = new Map();
  state.proxyTried = new Set();
  state.proxyUrls = new Map();
  state.proxyFailures = new Map();
  state.currentIndex = 0;
  renderVideoList();
  updateSlowUI();
  el("batch-count-chip").textContent = videoCountText(videos.length);
  el("btn-start-export").textContent = exportButtonText(videos.length);
}

function renderVideoList() {
  const list = el("video-list");
  list.replaceChildren();
  state.videos.forEach((video, i) => {
    const row = document.createElement("button");
    row.type = "button";
    row.className = "vrow";
    row.setAttribute("role", "listitem");
    row.dataset.index = String(i);

    const name = document.createElement("span");
    name.className = "vrow-name";
    name.textContent = i + 1 + " · " + video.fileName;
    const fps = document.createElement("span");
    fps.className = "vrow-sub";
    fps.textContent = fmtFps(video.fps) + " fps";
    const tag = document.createElement("span");
    tag.className = "vtag hidden";

    row.append(name, fps, tag);
    row.addEventListener("click", () => loadVideoAt(i));
    list.append(row);
  });
  refreshRowTags();
  markActiveRow();
}

function refreshRowTags() {
  for (const row of el("video-list").children) {
    const video = state.videos[Number(row.dataset.index)];
    if (!video) continue;
    const tag = slowTagOf(video);
    const span = row.querySelector(".vtag");
    span.className = tag ? "vtag " + tag.kind : "vtag hidden";
    span.textContent = tag ? tag.text : "";
    span.title = tag ? tag.tooltip : "";
    row.title = tag ? video.fileName + ": " + tag.text : video.fileName;
  }
}

function markActiveRow() {
  for (const row of el("video-list").children) {
    const active = Number(row.dataset.index) === state.currentIndex;
    row.classList.toggle("active", active);
    if (active) row.scrollIntoView({ block: "nearest", inline: "nearest" });
  }
}

// ---------- Player ----------

async function loadVideoAt(index) {
  const count = state.videos.length;
  if (count === 0) return;
  state.currentIndex = (((index % count) + count) % count);
  const video = state.videos[state.currentIndex];

  const title = el("current-video-name");
  title.textContent = state.currentIndex + 1 + "/" + count + " · " + video.fileName;
  title.title = video.fileName; // the name may end in an ellipsis
  renderCurrentSlow();
  markActiveRow();

  el("proxy-loading").classList.add("hidden");
  // Until this video has a frame drawn, the canvas would go on showing the
  // last picture of the one before, under this video's name.
  callRenderer("clearPicture");
  videoEl.src = scanAddress(state.proxyUrls.get(video.id) || video.streamUrl);
  applyPlaybackRate();
  videoEl.currentTime = 0;
  // A list installed at the end of a batch loads in the done view, which
  // keeps the video paused.
  if (isPreviewShown()) playVideo();

  if (!state.autoCache.has(video.id)) {
    updateAnalysisBar();
    const scan = state.scan;
    let analysis;
    try {
      analysis = await invoke("analyze_video", { id: video.id });
    } catch (err) {
      return;
    }
    if (scan !== state.scan) return;
    state.autoCache.set(video.id, analysis);
    if (isInPlayer(scan, video.id)) {
      updateAnalysisBar();
      applyParamsToPlayer();
    }
  } else {
    updateAnalysisBar();
    applyParamsToPlayer();
  }
}

function applyParamsToPlayer() {
  const params = resolveCurrentParams();
  if (!params) return;
  callRenderer("setParams", params);
}

function renderPresets() {
  const grid = el("preset-grid");
  grid.replaceChildren();
  for (const preset of state.presets) {
    const card = document.createElement("button");
    card.type = "button";
    card.className = preset.id === state.selectedPresetId ? "preset-card selected" : "preset-card";
    card.dataset.id = preset.id;
    card.title = preset.description || "";
    const name = document.createElement("span");
    name.className = "p-name";
    name.textContent = preset.name;
    const tag = document.createElement("span");
    tag.className = "p-tag";
    tag.textContent = preset.tag;
    card.append(name, tag);
    card.addEventListener("click", () => {
      state.selectedPresetId = preset.id;
      renderPresets();
      updateAnalysisBar();
      applyParamsToPlayer();
    });
    grid.append(card);
  }
}

function updateAnalysisBar() {
  const preset = state.presets.find((p) => p.id === state.selectedPresetId);
  const video = currentVideo();
  if (!preset || !video) return;
  let text;
  const proxyFailure = state.proxyFailures.get(video.id);
  if (proxyFailure !== undefined) {
    text = proxyFailure;
  } else if (preset.isAuto) {
    const analysis = state.autoCache.get(video.id);
    text = analysis ? "Automático: " + analysis.summary : "Analisando luz e cor deste vídeo...";
  } else {
    text = preset.name + ": " + preset.description;
  }
  el("auto-analysis-text").textContent = text;
}

function setSlowAll(on) {
  state.slowAll = Boolean(on);
  updateSlowUI();
}

function updateSlowUI() {
  el("home-slow-all").checked = state.slowAll;
  el("slow-all").checked = state.slowAll;
  const texts = slowTexts(state.slowAll, state.videos);
  el("slow-summary").textContent = texts.summary;
  el("out-slow").textContent = texts.outSlow;
  el("out-format").textContent = texts.outFormat;
  el("badge-spec").textContent = texts.badge;
  refreshRowTags();
  renderCurrentSlow();
  applyPlaybackRate();
}

function applyPlaybackRate() {
  const rate = slowActive(currentVideo()) ? SLOW_RATE : 1;
  videoEl.defaultPlaybackRate = rate;
  videoEl.playbackRate = rate;
}

function renderCurrentSlow() {
  const video = currentVideo();
  if (!video) return;
  const on = slowActive(video);
  el("current-video-meta").textContent = videoMetaLine(video, on);
  const tag = slowTagOf(video);
  const span = el("current-slow-tag");
  span.className = tag ? "slow-tag " + tag.kind : "slow-tag hidden";
  span.textContent = tag ? tag.text : "";
  span.title = tag ? tag.tooltip : "";
  el("slow-pill").classList.toggle("hidden", !on);
}

function hasDuration() {
  return Number.isFinite(videoEl.duration) && videoEl.duration > 0;
}

// A video the web view cannot show: it fails to load, or it loads and plays
// its sound without a picture (a codec whose pictures it cannot decode).
function hasNoPicture() {
  return !videoEl.videoWidth || !videoEl.videoHeight;
}

async function askForCompatibleCopy() {
  const video = currentVideo();
  if (!video || state.proxyTried.has(video.id)) return;
  const scan = state.scan;
  state.proxyTried.add(video.id);
  el("proxy-loading").classList.remove("hidden");
  try {
    const url = await invoke("prepare_preview_proxy", { id: video.id });
    if (scan !== state.scan) return;
    state.proxyUrls.set(video.id, url);
    if (isInPlayer(scan, video.id)) {
      videoEl.src = scanAddress(url);
      playVideo();
    }
  } catch (err) {
    if (scan !== state.scan) return;
    state.proxyFailures.set(
      video.id,
      "Prévia indisponível neste codec (" + errorText(err) + "). A exportação funciona normalmente.",
    );
    if (isInPlayer(scan, video.id)) updateAnalysisBar();
  } finally {
    // Loading another video hides the notice; a late answer must not hide
    // the notice of a copy being made for the video shown now.
    if (isInPlayer(scan, video.id)) el("proxy-loading").classList.add("hidden");
  }
}

// ---------- Before/after divider, held original ----------

function updateSplitUI() {
  el("split-overlay").classList.toggle("hidden", !state.splitEnabled);
  el("btn-split-toggle").classList.toggle("active", state.splitEnabled);
  if (state.splitEnabled) placeSplitLine();
  callRenderer("setSplit", state.splitEnabled, state.splitPos);
}

function placeSplitLine() {
  const box = canvasEl.getBoundingClientRect();
  const overlay = el("split-overlay").getBoundingClientRect();
  if (box.width <= 0 || overlay.width <= 0) return;
  const left = ((box.left + state.splitPos * box.width - overlay.left) / overlay.width) * 100;
  el("split-line").style.left = left + "%";
}

function moveSplit(x) {
  const box = canvasEl.getBoundingClientRect();
  if (box.width <= 0) return;
  state.splitPos = Math.min(0.95, Math.max(0.05, (x - box.left) / box.width));
  placeSplitLine();
  callRenderer("setSplit", true, state.splitPos);
}

function setHoldOriginal(on) {
  callRenderer("setShowOriginal", on);
  el("original-pill").classList.toggle("hidden", !on);
  el("btn-hold-original").classList.toggle("active", on);
}

// ---------- Export flow ----------

function chooseSegment(group, button) {
  for (const seg of group.querySelectorAll(".seg")) seg.classList.toggle("active", seg === button);
}

async function startExportFlow() {
  let folder = null;
  try {
    folder = await openDialog({
      directory: true,
      multiple: false,
      title: "Escolha a pasta de destino para os vídeos exportados",
    });
  } catch (err) {
    console.error("folder picker:", err);
  }
  if (!folder) return;
  state.destDir = folder;

  el("bar-overall").style.width = "0%";
  el("bar-file").style.width = "0%";
  el("exp-overall-pct").textContent = "0%";
  el("exp-file-pct").textContent = "0%";
  el("exp-counter").textContent = "0 / " + state.videos.length;
  el("exp-speed").textContent = "Iniciando...";
  setCutText("exp-out-name", "vidora000001.mp4");
  el("exp-saved").textContent = "—";
  el("export-stage-sub").textContent = exportStageText(state.slowAll);
  // A second batch should not open on the last batch's encoder and file.
  el("export-encoder-badge").textContent = "Detectando GPU...";
  setCutText("exp-current-name", "Preparando...");
  showView("export");

  try {
    await invoke("start_batch_export", { req: buildExportRequest(folder) });
  } catch (err) {
    toast("Não foi possível iniciar a exportação: " + errorText(err));
    showView("preview");
    installPendingScan();
  }
}

// For texts that may end in an ellipsis: the whole text stays in the tooltip.
function setCutText(id, text) {
  const node = el(id);
  node.textContent = text;
  node.title = text == null ? "" : String(text);
}

function onBatchProgress(event) {
  const p = (event && event.payload) || {};
  // A page loaded again while a batch runs (its web process had died) opens
  // on the home view; the batch's progress brings it back to the export
  // view, whose only way out is the batch's end, so that a second export
  // cannot cancel the first one unseen.
  if (!isViewShown("export")) showView("export");
  el("export-encoder-badge").textContent = p.encoderLabel || "Processando";
  el("export-stage-sub").textContent = p.stage;
  el("exp-counter").textContent = p.currentIndex + " / " + p.totalFiles;
  el("exp-overall-pct").textContent = percentText(p.overallPercent);
  el("exp-file-pct").textContent = percentText(p.filePercent);
  setCutText("exp-current-name", p.currentFileName);
  setCutText("exp-out-name", p.outputFileName);
  el("exp-speed").textContent = p.speedLabel;
  el("bar-overall").style.width = Number(p.overallPercent) + "%";
  el("bar-file").style.width = Number(p.filePercent) + "%";
  const saved = savedText(p.inputBytesDone, p.outputBytesDone);
  if (saved !== null) el("exp-saved").textContent = saved;
}

function onBatchDone(event) {
  const s = (event && event.payload) || {};
  const errors = Array.isArray(s.errors) ? s.errors : [];
  const outcome = batchOutcome(s.cancelled, Number(s.exportedCount) || 0, errors.length);
  el("done-icon").textContent = outcome.icon;
  el("done-title").textContent = outcome.title;
  el("done-subtitle").textContent = s.encoderLabel + " · Salvo em " + s.destDir;
  el("done-count").textContent = s.exportedCount + " vídeo(s)";
  el("done-time").textContent = elapsedText(s.elapsedSec);
  el("done-size").textContent = formatBytes(s.totalInputBytes) + " → " + formatBytes(s.totalOutputBytes);

  const list = el("done-errors");
  list.replaceChildren(
    ...errors.map((text) => {
      const line = document.createElement("div");
      line.textContent = String(text);
      return line;
    }),
  );
  list.classList.toggle("hidden", errors.length === 0);

  el("done-slow-line").textContent = slowSummary(s);
  showView("done");
  installPendingScan();
}

// ---------- About panel ----------

async function refreshVersionLine() {
  let text = "Vidora";
  try {
    const version = await bridgeObject().appVersion();
    if (version) text = "Vidora " + version;
  } catch (err) {
    // The line reads "Vidora" alone when the shell cannot tell its version.
  }
  el("about-version").textContent = text;
}

function setAboutOpen(open) {
  if (open) refreshVersionLine();
  el("about-panel").classList.toggle("hidden", !open);
  el("btn-about").setAttribute("aria-expanded", open ? "true" : "false");
}

function isAboutOpen() {
  return !el("about-panel").classList.contains("hidden");
}

// ---------- Update bar ----------

// Where a release can be fetched by hand when installing it here fails; an
// address open_site accepts.
const DOWNLOAD_PAGE = "https://vidora.quellstad.com/download";
const UPDATE_FIRST_CHECK_MS = 3500;
const UPDATE_EVERY_MS = 6 * 60 * 60 * 1000;
// A window that comes back after this long asks again; sooner, the last
// answer is still good.
const UPDATE_STALE_MS = 60 * 60 * 1000;
const UPDATE_NOTES_CHARS = 160;
const UP_TO_DATE_TEXT = "O Vidora já está na versão mais recente.";

let upd = null; // the last UpdateInfo update_check answered
let updState = "idle"; // "idle", "downloading", "installing" or "error"
let updPct = null; // whole download percentage, null while no total is known
let updErr = "";
let updDismissed = ""; // the version put off with "Depois"
let updBusy = false; // a check is in flight
let updLast = 0; // clock time of the last check that answered
let exportingNow = false; // from the first "batch-progress" to "batch-done"

function isUpdateRunning() {
  return updState === "downloading" || updState === "installing";
}

// The first line of the release notes, as much of it as the bar shows; empty
// when there is nothing to show.
function notesLine(notes) {
  const text = notes == null ? "" : String(notes);
  return text.split("\n", 1)[0].trim().slice(0, UPDATE_NOTES_CHARS);
}

// The whole percentage of a download, or null while no total is announced.
function downloadPercent(done, total) {
  const whole = Number(total);
  if (total == null || !Number.isFinite(whole) || whole <= 0) return null;
  const received = Number(done) || 0;
  return Math.min(100, Math.floor((100 * received) / whole));
}

// What the bar says: a bold part, a plain part and, for an offer, the notes
// line (empty when there is none).
function updateBarTexts(info, barState, pct, err) {
  const version = String(info.version);
  if (barState === "downloading") {
    return { bold: "Baixando a versão " + version, plain: pct === null ? " …" : " · " + pct + "%", notes: "" };
  }
  if (barState === "installing") {
    return {
      bold: "Instalando a versão " + version + ".",
      plain: " O Vidora vai fechar e abrir sozinho em instantes.",
      notes: "",
    };
  }
  if (barState === "error") return { bold: "Atualização interrompida.", plain: " " + err, notes: "" };
  return {
    bold: "Nova versão " + version + " disponível.",
    plain: " Você está na " + info.current + ". Deseja atualizar agora?",
    notes: notesLine(info.notes),
  };
}

function isUpdateBarVisible() {
  if (upd === null) return false;
  if (updState === "idle" && upd.version === updDismissed) return false;
  // An offer waits for the batch to end; an installation under way or its
  // failure stays in sight.
  return !(exportingNow && updState === "idle");
}

function renderUpdate() {
  const visible = isUpdateBarVisible();
  el("update-bar").classList.toggle("hidden", !visible);
  if (!visible) return;

  const texts = updateBarTexts(upd, updState, updPct, updErr);
  const bold = document.createElement("strong");
  bold.textContent = texts.bold;
  const parts = [bold, document.createTextNode(texts.plain)];
  if (texts.notes) {
    const small = document.createElement("small");
    small.textContent = texts.notes;
    parts.push(document.createElement("br"), small);
  }
  el("upd-msg").replaceChildren(...parts);

  const busy = isUpdateRunning();
  el("upd-track").classList.toggle("hidden", !busy);
  el("upd-fill").style.width = (updState === "installing" ? 100 : updPct || 0) + "%";
  const go = el("upd-go");
  go.classList.toggle("hidden", busy);
  go.textContent = updState === "error" ? "Tentar de novo" : "Atualizar agora";
  el("upd-later").classList.toggle("hidden", busy);
  el("upd-site").classList.toggle("hidden", updState !== "error");
}

// manual: the user asked, so the answer (or the failure) is told in the
// toast; automatic checks fail silently. Resolves with the UpdateInfo or null.
async function checkUpdate(manual) {
  if (updBusy || isUpdateRunning()) return null;
  updBusy = true;
  try {
    let answer;
    try {
      answer = await invoke("update_check");
    } catch (err) {
      if (manual) toast(errorText(err));
      return null;
    }
    updLast = Date.now();
    if (answer) {
      upd = answer;
      if (manual) updDismissed = "";
    } else {
      // An installation started while this check was out keeps its release
      // and its state; the core checks again before it downloads.
      if (!isUpdateRunning()) {
        upd = null;
        updState = "idle";
      }
      if (manual) toast(UP_TO_DATE_TEXT);
    }
    renderUpdate();
    return answer || null;
  } finally {
    updBusy = false;
  }
}

async function startUpdate() {
  if (upd === null || isUpdateRunning()) return;
  updState = "downloading";
  updPct = null;
  updErr = "";
  renderUpdate();
  try {
    // A successful installation never answers: the program closes and the
    // installer opens the new version.
    await invoke("update_install");
  } catch (err) {
    updState = "error";
    updErr = errorText(err);
    renderUpdate();
  }
}

function onUpdateProgress(event) {
  const p = (event && event.payload) || {};
  const pct = downloadPercent(p.done, p.total);
  if (pct === updPct) return;
  updPct = pct;
  if (updState === "downloading") renderUpdate();
}

function onUpdateInstalling() {
  updState = "installing";
  renderUpdate();
}

function onExportProgressForUpdate() {
  if (exportingNow) return;
  exportingNow = true;
  renderUpdate();
}

function onExportDoneForUpdate() {
  exportingNow = false;
  renderUpdate();
}

function putOffUpdate() {
  if (upd) updDismissed = upd.version;
  updState = "idle";
  renderUpdate();
}

function openDownloadPage() {
  invoke("open_site", { url: DOWNLOAD_PAGE }).catch((err) => toast(errorText(err)));
}

function subscribeQuietly(event, handler) {
  listen(event, handler).catch((err) => console.error("event subscription:", event, err));
}

// Nothing here is awaited: the page starts while the subscriptions settle.
function installUpdateBar() {
  subscribeQuietly("update_progress", onUpdateProgress);
  subscribeQuietly("update_installing", onUpdateInstalling);
  subscribeQuietly("batch-progress", onExportProgressForUpdate);
  subscribeQuietly("batch-done", onExportDoneForUpdate);

  el("upd-go").addEventListener("click", startUpdate);
  el("upd-later").addEventListener("click", putOffUpdate);
  el("upd-site").addEventListener("click", openDownloadPage);
  el("ac-update").addEventListener("click", () => checkUpdate(true));

  setInterval(() => checkUpdate(false), UPDATE_EVERY_MS);
  window.addEventListener("focus", () => {
    if (Date.now() - updLast > UPDATE_STALE_MS) checkUpdate(false);
  });
  setTimeout(() => checkUpdate(false), UPDATE_FIRST_CHECK_MS);
}

// ---------- Start-up ----------

function installHandlers() {
  el("btn-pick-source").addEventListener("click", pickSourceFolder);
  el("btn-change-folder").addEventListener("click", pickSourceFolder);
  el("btn-prev-video").addEventListener("click", () => loadVideoAt(state.currentIndex - 1));
  el("btn-next-video").addEventListener("click", () => loadVideoAt(state.currentIndex + 1));

  el("slider-intensity").addEventListener("input", (e) => {
    const value = Number(e.target.value);
    state.intensity = value / 100;
    el("intensity-val").textContent = value + "%";
    applyParamsToPlayer();
  });

  const sharpGroup = el("sharpness-group");
  sharpGroup.addEventListener("click", (e) => {
    const seg = e.target.closest(".seg");
    if (!seg || !sharpGroup.contains(seg)) return;
    state.sharpness = seg.dataset.sharp;
    chooseSegment(sharpGroup, seg);
    applyParamsToPlayer();
  });

  el("home-slow-all").addEventListener("change", (e) => setSlowAll(e.target.checked));
  el("slow-all").addEventListener("change", (e) => setSlowAll(e.target.checked));

  el("btn-play").addEventListener("click", () => {
    if (videoEl.paused) playVideo();
    else videoEl.pause();
  });
  el("seek-bar").addEventListener("input", (e) => {
    if (hasDuration()) videoEl.currentTime = (Number(e.target.value) / 1000) * videoEl.duration;
  });

  videoEl.addEventListener("error", askForCompatibleCopy);
  videoEl.addEventListener("play", () => (el("btn-play").textContent = "❚❚"));
  videoEl.addEventListener("pause", () => (el("btn-play").textContent = "▶"));
  videoEl.addEventListener("loadedmetadata", () => {
    el("time-total").textContent = formatTime(videoEl.duration);
    applyPlaybackRate();
    if (hasNoPicture()) askForCompatibleCopy();
  });
  videoEl.addEventListener("timeupdate", () => {
    if (!hasDuration()) return;
    el("time-current").textContent = formatTime(videoEl.currentTime);
    el("seek-bar").value = String(Math.round((videoEl.currentTime / videoEl.duration) * 1000));
  });
  videoEl.addEventListener("ended", () => {
    videoEl.currentTime = 0;
    playVideo();
  });

  el("btn-split-toggle").addEventListener("click", () => {
    state.splitEnabled = !state.splitEnabled;
    updateSplitUI();
  });
  el("split-overlay").addEventListener("mousedown", (e) => {
    splitDragging = true;
    moveSplit(e.clientX);
  });
  window.addEventListener("mousemove", (e) => {
    if (splitDragging) moveSplit(e.clientX);
  });
  window.addEventListener("mouseup", () => (splitDragging = false));

  const hold = el("btn-hold-original");
  hold.addEventListener("mousedown", () => setHoldOriginal(true));
  hold.addEventListener("mouseup", () => setHoldOriginal(false));
  hold.addEventListener("mouseleave", () => setHoldOriginal(false));

  const sizeGroup = el("size-mode-group");
  sizeGroup.addEventListener("click", (e) => {
    const seg = e.target.closest(".seg");
    if (!seg || !sizeGroup.contains(seg)) return;
    state.sizeMode = seg.dataset.size;
    chooseSegment(sizeGroup, seg);
    el("out-size-hint").textContent = SIZE_MODE_HINTS[state.sizeMode] || SIZE_MODE_HINTS.medium;
  });

  el("btn-start-export").addEventListener("click", startExportFlow);
  el("btn-cancel-export").addEventListener("click", () => {
    invoke("cancel_batch_export").catch(() => {});
  });
  el("btn-open-dest").addEventListener("click", () => {
    invoke("open_folder", { path: state.destDir }).catch(() => {});
  });
  el("btn-back-preview").addEventListener("click", () => showView("preview"));
  el("btn-new-batch").addEventListener("click", () => showView("home"));

  el("btn-about").addEventListener("click", () => setAboutOpen(!isAboutOpen()));
  document.addEventListener("mousedown", (e) => {
    if (!isAboutOpen()) return;
    if (el("about-panel").contains(e.target) || el("btn-about").contains(e.target)) return;
    setAboutOpen(false);
  });

  installKeyBindings();
}

// Input types whose field takes the arrows and the space bar (typing, moving
// the caret); the others are named below by the keys they use.
const SPACE_INPUT_TYPES = new Set(["button", "checkbox", "color", "file", "image", "reset", "submit"]);
const ARROW_KEYS = new Set(["ArrowLeft", "ArrowRight"]);

// Whether the focused element `target` does something of its own with the
// key `code` (a slider moves, a field types, a button is pressed); the
// page's bindings then leave that key to it.
function keyBelongsToFocus(target, code) {
  if (code !== "Space" && !ARROW_KEYS.has(code)) return false;
  if (!(target instanceof Element)) return false;
  if (target.isContentEditable) return true;
  const tag = target.tagName;
  if (tag === "TEXTAREA" || tag === "SELECT") return true;
  if (tag === "INPUT") {
    const type = String(target.type).toLowerCase();
    if (type === "range") return ARROW_KEYS.has(code);
    if (type === "radio") return true;
    if (SPACE_INPUT_TYPES.has(type)) return code === "Space";
    return true;
  }
  if (tag === "BUTTON" || tag === "SUMMARY") return code === "Space";
  return false;
}

function installKeyBindings() {
  window.addEventListener("keydown", (e) => {
    if (e.key === "Escape" && isAboutOpen()) {
      setAboutOpen(false);
      return;
    }
    if (!isPreviewShown()) return;
    if (keyBelongsToFocus(e.target, e.code)) return;
    if (e.code === "Space") {
      e.preventDefault();
      el("btn-play").click();
    } else if (e.code === "ArrowRight") {
      loadVideoAt(state.currentIndex + 1);
    } else if (e.code === "ArrowLeft") {
      loadVideoAt(state.currentIndex - 1);
    } else if (e.key === "b" || e.key === "B") {
      setHoldOriginal(true);
    }
  });
  window.addEventListener("keyup", (e) => {
    if (e.key === "b" || e.key === "B") setHoldOriginal(false);
  });
}

async function bootstrap() {
  try {
    const presets = await invoke("get_presets");
    state.presets = Array.isArray(presets) ? presets : [];
    renderPresets();
  } catch (err) {
    toast("Não foi possível carregar os filtros: " + errorText(err));
  }
  try {
    await listen("batch-progress", onBatchProgress);
    await listen("batch-done", onBatchDone);
  } catch (err) {
    console.error("event subscription:", err);
  }
}

function startPage() {
  videoEl = el("source-video");
  canvasEl = el("gl-canvas");
  glPlayer = makeRenderer(canvasEl, videoEl);
  installHandlers();
  installUpdateBar();
  showView("home");
  bootstrap();
}

if (typeof document !== "undefined") startPage();
