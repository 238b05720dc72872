// The page script's pure functions, loaded from ui/app.js into a bare
// context: without a document the script defines its functions and state
// but installs nothing, so no DOM stub is needed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import vm from "node:vm";

const appPath = fileURLToPath(new URL("../../ui/app.js", import.meta.url));
const ctx = vm.createContext({ console });
vm.runInContext(readFileSync(appPath, "utf8"), ctx, { filename: appPath });

// Top-level const bindings are not properties of the context's global.
const page = (expr) => vm.runInContext(expr, ctx);
const state = page("state");
// Values made inside the context have that realm's prototypes.
const plain = (v) => JSON.parse(JSON.stringify(v));

function assertClose(actual, expected, label) {
  assert.ok(Math.abs(actual - expected) < 1e-9, `${label}: ${actual} is not ${expected}`);
}

function assertParamsClose(actual, expected) {
  for (const key of Object.keys(expected)) {
    if (Array.isArray(expected[key])) {
      expected[key].forEach((v, i) => assertClose(actual[key][i], v, `${key}[${i}]`));
    } else {
      assertClose(actual[key], expected[key], key);
    }
  }
  assert.deepEqual(Object.keys(actual).sort(), Object.keys(expected).sort());
}

function withState(fields, body) {
  const saved = {};
  for (const key of Object.keys(fields)) saved[key] = state[key];
  Object.assign(state, fields);
  try {
    return body();
  } finally {
    Object.assign(state, saved);
  }
}

test("formatBytes: MB with one decimal below 1 GiB, GB with two above", () => {
  const cases = [
    [0, "0 MB"],
    [-1024, "0 MB"],
    [undefined, "0 MB"],
    [null, "0 MB"],
    [NaN, "0 MB"],
    [1, "0.0 MB"],
    [52428800, "50.0 MB"],
    [1073741823, "1024.0 MB"],
    [1024 ** 3, "1.00 GB"],
    [1610612736, "1.50 GB"],
    [1288490189, "1.20 GB"],
  ];
  for (const [bytes, text] of cases) assert.equal(ctx.formatBytes(bytes), text, `formatBytes(${bytes})`);
});

test("formatTime: minutes and seconds, never hours, never negative", () => {
  const cases = [
    [0, "00:00"],
    [59.9, "00:59"],
    [61, "01:01"],
    [3600, "60:00"],
    [3725, "62:05"],
    [-1, "00:00"],
    [NaN, "00:00"],
    [Infinity, "00:00"],
    ["90", "00:00"],
    [undefined, "00:00"],
  ];
  for (const [sec, text] of cases) assert.equal(ctx.formatTime(sec), text, `formatTime(${sec})`);
});

test("fmtFps: two decimals at most, no trailing zeros, decimal comma", () => {
  const cases = [
    [59.94, "59,94"],
    [60, "60"],
    [50.0, "50"],
    [25, "25"],
    [29.970029, "29,97"],
    [29.97002997002997, "29,97"],
    [23.976, "23,98"],
    [119.88, "119,88"],
    [59.9, "59,9"],
  ];
  for (const [fps, text] of cases) assert.equal(ctx.fmtFps(fps), text, `fmtFps(${fps})`);
});

test("video counts: singular only for one", () => {
  const cases = [
    [0, "0 vídeos", "Exportar 0 vídeos"],
    [1, "1 vídeo", "Exportar 1 vídeo"],
    [3, "3 vídeos", "Exportar 3 vídeos"],
  ];
  for (const [n, chip, button] of cases) {
    assert.equal(ctx.videoCountText(n), chip);
    assert.equal(ctx.exportButtonText(n), button);
  }
});

test("export view numbers: rounded percentages, saved size, elapsed time", () => {
  const percents = [
    [0, "0%"],
    [0.5, "1%"],
    [49.4, "49%"],
    [99.5, "100%"],
    [99.9, "100%"],
  ];
  for (const [value, text] of percents) assert.equal(ctx.percentText(value), text, `percentText(${value})`);

  const MB = 1024 * 1024;
  const saved = [
    [200 * MB, 50 * MB, "-75% (50.0 MB)"],
    [50 * MB, 200 * MB, "200.0 MB"],
    [100 * MB, 100 * MB, "100.0 MB"],
    [100 * MB, 99.6 * MB, "99.6 MB"], // 0.4 % rounds to 0: no reduction to claim
    [0, 50 * MB, null],
    [200 * MB, 0, null],
  ];
  for (const [input, output, text] of saved) {
    assert.equal(ctx.savedText(input, output), text, `savedText(${input}, ${output})`);
  }

  const elapsed = [
    [83.4, "83.4s"],
    [0, "0.0s"],
    [2.04, "2.0s"],
    [undefined, "0.0s"],
  ];
  for (const [sec, text] of elapsed) assert.equal(ctx.elapsedText(sec), text, `elapsedText(${sec})`);
});

test("slowSummary: off, counts with singular and plural, remarks in order", () => {
  const base = { slowEnabled: true, exportedCount: 0, slowAppliedCount: 0, slowAlreadyCount: 0, slowLowFpsCount: 0 };
  const cases = [
    [{ ...base, slowEnabled: false, exportedCount: 4, slowAppliedCount: 4 }, "Slow-motion 50%: desligado."],
    [{ ...base, exportedCount: 2, slowAppliedCount: 2 }, "Slow-motion 50%: aplicado em 2 vídeos de 2."],
    [{ ...base, exportedCount: 1, slowAppliedCount: 1 }, "Slow-motion 50%: aplicado em 1 vídeo de 1."],
    [{ ...base }, "Slow-motion 50%: aplicado em 0 vídeos de 0."],
    [
      { ...base, exportedCount: 5, slowAppliedCount: 3, slowAlreadyCount: 1, slowLowFpsCount: 1 },
      "Slow-motion 50%: aplicado em 3 vídeos de 5. 1 vídeo já em slow (só exportado); " +
        "1 vídeo com menos de 59 fps (só exportado).",
    ],
    [
      { ...base, exportedCount: 4, slowAppliedCount: 0, slowAlreadyCount: 2, slowLowFpsCount: 2 },
      "Slow-motion 50%: aplicado em 0 vídeos de 4. 2 vídeos já em slow (só exportados); " +
        "2 vídeos com menos de 59 fps (só exportados).",
    ],
    [
      { ...base, exportedCount: 3, slowAppliedCount: 2, slowLowFpsCount: 1 },
      "Slow-motion 50%: aplicado em 2 vídeos de 3. 1 vídeo com menos de 59 fps (só exportado).",
    ],
  ];
  for (const [summary, line] of cases) assert.equal(ctx.slowSummary(summary), line);
});

const NEUTRAL = {
  brightness: 0,
  contrast: 1,
  gamma: 1,
  saturation: 1,
  vibrance: 0,
  temperature: 0,
  shadowRgb: [0, 0, 0],
  highlightRgb: [0, 0, 0],
};
const DRAMATIC = {
  brightness: -0.035,
  contrast: 1.2,
  gamma: 0.94,
  saturation: 0.88,
  vibrance: 0.08,
  temperature: -0.02,
  shadowRgb: [-0.02, -0.005, 0.03],
  highlightRgb: [0.02, 0.01, -0.01],
  sharpness: 0.95,
};
const MONO = { ...NEUTRAL, contrast: 1.24, gamma: 0.98, saturation: 0, sharpness: 1.0 };

test("resolveParams: intensity moves each value from neutral to the look", () => {
  const cases = [
    ["full intensity gives the look", DRAMATIC, 1, "precise", { ...DRAMATIC, sharpness: 0.8 }],
    ["zero intensity gives neutral", DRAMATIC, 0, "strong", { ...NEUTRAL, sharpness: 1.25 }],
    ["zero intensity of black and white", MONO, 0, "off", { ...NEUTRAL, sharpness: 0 }],
    [
      "half intensity",
      DRAMATIC,
      0.5,
      "soft",
      {
        brightness: -0.0175,
        contrast: 1.1,
        gamma: 0.97,
        saturation: 0.94,
        vibrance: 0.04,
        temperature: -0.01,
        shadowRgb: [-0.01, -0.0025, 0.015],
        highlightRgb: [0.01, 0.005, -0.005],
        sharpness: 0.45,
      },
    ],
    ["half of saturation 0 is 0.5", MONO, 0.5, "precise", { ...NEUTRAL, contrast: 1.12, gamma: 0.99, saturation: 0.5, sharpness: 0.8 }],
    ["an unknown sharpness key", NEUTRAL, 1, "extreme", { ...NEUTRAL, sharpness: 0.8 }],
    ["missing values stay neutral", { contrast: 2 }, 1, "off", { ...NEUTRAL, contrast: 2, sharpness: 0 }],
  ];
  for (const [label, base, t, sharp, expected] of cases) {
    const result = plain(ctx.resolveParams(base, t, sharp));
    try {
      assertParamsClose(result, expected);
    } catch (err) {
      err.message = label + ": " + err.message;
      throw err;
    }
  }
});

test("resolveCurrentParams: analysis only for the automatic preset, and only once stored", () => {
  const analysisParams = { ...NEUTRAL, brightness: 0.1, contrast: 1.3 };
  const presets = [
    { id: "auto", isAuto: true, params: { ...NEUTRAL, brightness: 0.01, contrast: 1.07 } },
    { id: "dramatico", isAuto: false, params: DRAMATIC },
  ];
  const videos = [{ id: "v0001" }, { id: "v0002" }];
  const cached = new (page("Map"))([["v0001", { summary: "ok", params: analysisParams }]]);
  const cases = [
    ["auto with analysis", "auto", 0, cached, { ...analysisParams, sharpness: 0.8 }],
    ["auto without analysis", "auto", 1, cached, { ...NEUTRAL, brightness: 0.01, contrast: 1.07, sharpness: 0.8 }],
    ["another preset ignores the analysis", "dramatico", 0, cached, { ...DRAMATIC, sharpness: 0.8 }],
    ["an unknown id falls back to the first preset", "gone", 0, cached, { ...analysisParams, sharpness: 0.8 }],
  ];
  for (const [label, selectedPresetId, currentIndex, autoCache, expected] of cases) {
    const result = withState(
      { presets, videos, selectedPresetId, currentIndex, autoCache, intensity: 1, sharpness: "precise" },
      () => plain(ctx.resolveCurrentParams()),
    );
    try {
      assertParamsClose(result, expected);
    } catch (err) {
      err.message = label + ": " + err.message;
      throw err;
    }
  }
  assert.equal(
    withState({ presets: [] }, () => ctx.resolveCurrentParams()),
    null,
  );
});

const VIDEO = {
  id: "v0001",
  fileName: "a.mp4",
  width: 3840,
  height: 2160,
  outWidth: 1920,
  outHeight: 1080,
  fps: 59.94,
  durationSec: 5,
  sizeBytes: 1288490189,
  isHdr: true,
  slowStatus: "eligible",
  slowOutFps: 60,
  slowSource: "",
  slowNote: "",
};

test("slowTagOf: nothing while off, then by the core's status", () => {
  const cases = [
    ["switch off", false, VIDEO, null],
    [
      "eligible",
      true,
      VIDEO,
      { kind: "apply", text: "Slow 50% será aplicado", tooltip: "Sai a 60 fps e dura o dobro do vídeo original (00:10)" },
    ],
    [
      "already slow from the camera",
      true,
      { ...VIDEO, slowStatus: "alreadySlow", slowSource: "camera", slowNote: "Gravado em Slow & Quick" },
      { kind: "already", text: "Já em slow (câmera): só exporta", tooltip: "Gravado em Slow & Quick" },
    ],
    [
      "already slow from an earlier export, no note",
      true,
      { ...VIDEO, slowStatus: "alreadySlow", slowSource: "vidora", slowNote: "" },
      {
        kind: "already",
        text: "Já em slow: só exporta",
        tooltip: "Os metadados dizem que este vídeo já está em slow-motion",
      },
    ],
    [
      "low frame rate",
      true,
      { ...VIDEO, slowStatus: "lowFps", fps: 29.970029 },
      {
        kind: "low",
        text: "Menos de 59 fps: sem slow",
        tooltip: "Este vídeo tem 29,97 fps; só vídeos de 59 fps ou mais recebem slow",
      },
    ],
  ];
  for (const [label, slowAll, video, expected] of cases) {
    const tag = withState({ slowAll }, () => ctx.slowTagOf(video));
    assert.deepEqual(plain(tag), expected, label);
    assert.equal(withState({ slowAll }, () => ctx.slowActive(video)), slowAll && video.slowStatus === "eligible", label);
  }
});

test("videoMetaLine: sizes, rates, slow mark, file size and HDR", () => {
  const cases = [
    [VIDEO, false, "3840×2160 → 1920×1080 · 59,94 fps → 30 fps · 1.20 GB · HDR"],
    [VIDEO, true, "3840×2160 → 1920×1080 · 59,94 fps → 60 fps (slow 50%) · 1.20 GB · HDR"],
    [
      { ...VIDEO, width: 1280, height: 720, outWidth: 1280, outHeight: 720, fps: 119.88, slowOutFps: 30, sizeBytes: 52428800, isHdr: false },
      true,
      "1280×720 → 1280×720 · 119,88 fps → 30 fps (slow 50%) · 50.0 MB",
    ],
  ];
  for (const [video, slowOn, line] of cases) assert.equal(ctx.videoMetaLine(video, slowOn), line);
});

test("slowTexts: chip, output summary, format and badge follow the switch", () => {
  const eligible30 = { slowStatus: "eligible", slowOutFps: 30 };
  const eligible60 = { slowStatus: "eligible", slowOutFps: 60 };
  const low = { slowStatus: "lowFps", slowOutFps: 30 };
  const OFF_BADGE = "1080p · Sem áudio";
  const ON_BADGE = "1080p · Slow 50% · Sem áudio";
  const AT_30 = "MP4 · 1080p · 30 fps";
  // switch, videos: chip, output summary, format, badge
  const cases = [
    [false, [eligible60, low], "Desligado", "Desligado", AT_30, OFF_BADGE],
    [true, [], "Ligado", "50% (59 fps ou mais)", AT_30, ON_BADGE],
    [true, [eligible30], "1 de 1 com slow", "50% em 1 de 1 vídeo", AT_30, ON_BADGE],
    [true, [eligible30, low], "1 de 2 com slow", "50% em 1 de 2 vídeos", AT_30, ON_BADGE],
    [true, [eligible30, eligible60, low], "2 de 3 com slow", "50% em 2 de 3 vídeos", "MP4 · 1080p · 30 ou 60 fps", ON_BADGE],
  ];
  for (const [slowAll, videos, summary, outSlow, outFormat, badge] of cases) {
    assert.deepEqual(plain(ctx.slowTexts(slowAll, videos)), { summary, outSlow, outFormat, badge });
  }
});

test("buildExportRequest: the state's choices in a fixed key order, videos unchanged", () => {
  const videos = [VIDEO, { ...VIDEO, id: "v0002" }];
  const req = withState(
    { selectedPresetId: "cine_quente", intensity: 0.35, sharpness: "soft", sizeMode: "light", slowAll: true, videos },
    () => ctx.buildExportRequest("/home/atleta/Vídeos/saída do lote"),
  );
  assert.deepEqual(Object.keys(req), ["destDir", "presetId", "intensity", "sharpness", "sizeMode", "slowAll", "videos"]);
  assert.deepEqual(plain(req), {
    destDir: "/home/atleta/Vídeos/saída do lote",
    presetId: "cine_quente",
    intensity: 0.35,
    sharpness: "soft",
    sizeMode: "light",
    slowAll: true,
    videos,
  });
  assert.equal(req.videos, videos, "the scan's list itself is sent");
  assert.equal(ctx.exportStageText(true), "1080p · Proporção original · Sem áudio · Slow-motion 50%");
  assert.equal(ctx.exportStageText(false), "1080p · Proporção original · Sem áudio");
});

test("initial state", () => {
  assert.deepEqual(
    plain({
      ...state,
      autoCache: [...state.autoCache],
      proxyTried: [...state.proxyTried],
      proxyUrls: [...state.proxyUrls],
      proxyFailures: [...state.proxyFailures],
    }),
    {
      presets: [],
      videos: [],
      currentIndex: 0,
      selectedPresetId: "auto",
      autoCache: [],
      intensity: 1,
      sharpness: "precise",
      sizeMode: "medium",
      splitEnabled: false,
      splitPos: 0.5,
      destDir: "",
      proxyTried: [],
      proxyUrls: [],
      proxyFailures: [],
      slowAll: false,
      scan: 0,
    },
  );
  assert.deepEqual(plain(page("SHARP_AMOUNTS")), { off: 0, soft: 0.45, precise: 0.8, strong: 1.25 });
  assert.equal(page("SLOW_RATE"), 0.5);
  assert.deepEqual(plain(page("SIZE_MODE_HINTS")), {
    light: "Leve (menor tamanho)",
    medium: "Médio (equilíbrio ideal)",
    high: "Alto (máxima fidelidade)",
  });
});
