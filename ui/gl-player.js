// Live colour preview: draws the current frame of a (hidden, muted) video element onto a
// canvas through WebGL 2, with the chosen look applied per pixel on the graphics processor.
//
// Threading and ownership: everything runs on the page's one thread. The instance owns its
// WebGL objects (one program, one quad buffer, one texture); it makes them again only when the
// context comes back after a loss, since a lost context takes them all with it. The canvas and
// the video element stay the page's. The page makes one instance and drives it; this script is
// loaded before the page script and shares its top-level scope, so it declares nothing at top
// level but the class itself.
//
// A draw is one upload of the whole frame, twelve uniforms and one draw of four vertices; no
// object is allocated while drawing. The loop draws on every animation frame while the video
// plays a picture, and otherwise only when something has changed what the canvas should show: a
// paused preview, or one with no picture to draw, costs nothing.
class VidoraGLPlayer {
  static VERTEX_SHADER = `#version 300 es
in vec2 aPos;
out vec2 vUv;
void main() {
  // v grows downwards so that the frame's first (top) row lands at the top without a flipped
  // upload.
  vUv = vec2(aPos.x * 0.5 + 0.5, 0.5 - aPos.y * 0.5);
  gl_Position = vec4(aPos, 0.0, 1.0);
}
`;

  static FRAGMENT_SHADER = `#version 300 es
precision highp float;
in vec2 vUv;
out vec4 fragColor;
uniform sampler2D uTex;
uniform vec2 uTexel;
uniform float uBrightness;
uniform float uContrast;
uniform float uGamma;
uniform float uSaturation;
uniform float uVibrance;
uniform float uTemperature;
uniform vec3 uShadowRgb;
uniform vec3 uHighlightRgb;
uniform float uSharpness;
uniform float uSplitPos;
uniform int uShowOriginal;

// BT.709 luma weights.
float luma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

vec3 applyGrade(vec3 c, vec2 uv) {
  c = (c - 0.5) * uContrast + 0.5 + uBrightness;
  c = clamp(c, 0.0, 1.0);
  c = pow(c, vec3(1.0 / max(uGamma, 0.2)));

  float y = luma(c);
  c = y + (c - y) * uSaturation;
  // A (near) monochrome look must stay neutral grey, so nothing below may add colour to it.
  bool coloured = uSaturation > 0.05;
  if (coloured && abs(uVibrance) > 0.001) {
    // Weakly coloured pixels get nearly the whole boost; strong colours and skin are spared.
    float sat = max(c.r, max(c.g, c.b)) - min(c.r, min(c.g, c.b));
    float boost = clamp(1.0 + uVibrance * (1.0 - sat), 0.2, 1.8);
    float l = luma(c);
    c = l + (c - l) * boost;
  }
  if (coloured) {
    float lum = luma(c);
    float shadowWeight = (1.0 - lum) * (1.0 - lum);
    float highlightWeight = lum * lum;
    c += vec3(uTemperature * 0.30, 0.0, -uTemperature * 0.30) + uShadowRgb * shadowWeight +
         uHighlightRgb * highlightWeight;
  }
  if (uSharpness > 0.05) {
    // Unsharp mask on the source's luminance only, so it sharpens edges without adding colour
    // noise; the clamp keeps halos small.
    float centre = luma(texture(uTex, uv).rgb);
    float blur = (luma(texture(uTex, uv + vec2(0.0, -uTexel.y)).rgb) +
                  luma(texture(uTex, uv + vec2(0.0, uTexel.y)).rgb) +
                  luma(texture(uTex, uv + vec2(uTexel.x, 0.0)).rgb) +
                  luma(texture(uTex, uv + vec2(-uTexel.x, 0.0)).rgb)) * 0.25;
    float detail = clamp((centre - blur) * uSharpness * 0.85, -0.09, 0.09);
    c += vec3(detail);
  }
  return clamp(c, 0.0, 1.0);
}

void main() {
  vec3 orig = texture(uTex, vUv).rgb;
  // With the divider off uSplitPos is -1, so only the held original takes this branch.
  if (uShowOriginal == 1 || vUv.x < uSplitPos) {
    fragColor = vec4(orig, 1.0);
  } else {
    fragColor = vec4(applyGrade(orig, vUv), 1.0);
  }
}
`;

  // No alpha, antialiasing or preserved buffer: the canvas only ever shows the latest frame.
  static CONTEXT_ATTRIBUTES = Object.freeze({
    alpha: false,
    antialias: false,
    preserveDrawingBuffer: false,
    powerPreference: 'high-performance',
  });
  // Full-canvas quad, drawn as one triangle strip.
  static QUAD = new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]);
  static NO_TINT = Object.freeze([0, 0, 0]);
  // The player stage's background (#0d0d0f): an empty canvas does not stand out on it.
  static EMPTY_RGB = Object.freeze([13 / 255, 13 / 255, 15 / 255]);
  // Events after which the video may show another frame, or a frame of another size.
  static FRAME_EVENTS = Object.freeze(['loadeddata', 'seeked', 'resize', 'play', 'pause']);
  // Where the web view does not report presented frames, how many animation frames are drawn
  // after such an event: a seeked frame may reach the element a little after the event.
  static UNREPORTED_SETTLE_FRAMES = 30;

  constructor(canvas, video) {
    this.canvas = canvas;
    this.video = video;
    const context = canvas ? canvas.getContext('webgl2', VidoraGLPlayer.CONTEXT_ATTRIBUTES) : null;
    this.gl = context || null;
    // Until the page applies a look, the frame shows unchanged but with the default sharpening.
    this.params = {
      brightness: 0,
      contrast: 1,
      gamma: 1,
      saturation: 1,
      vibrance: 0,
      temperature: 0,
      shadowRgb: [0, 0, 0],
      highlightRgb: [0, 0, 0],
      sharpness: 0.8,
    };
    this.splitEnabled = false;
    this.splitPos = 0.5;
    this.showOriginal = false;

    // The loop is wanted between startLoop and stopLoop; an animation frame is requested only
    // while there is something to draw, so `_raf` is null whenever the picture rests.
    this._looping = false;
    this._raf = null;
    // The canvas may not show the current picture: the next animation frame draws it.
    this._stale = true;
    this._settleFrames = 0;
    this._contextLost = false;
    this._loopTick = () => {
      if (this._stale || this._settleFrames > 0 || this._playing()) {
        this._stale = false;
        if (this._settleFrames > 0) this._settleFrames--;
        // A draw that throws leaves the spent handle in `_raf`, so the loop stops there (and
        // nothing asks for the next frame) until stopLoop and startLoop.
        this.renderFrame();
      }
      this._raf = null;
      this._requestTick();
    };
    this._invalidate = () => {
      this._stale = true;
      this._requestTick();
    };

    if (this.gl) {
      this._initGL();
      this._watchContext();
      this._watchFrames();
    }
  }

  setParams(params) {
    this.params = params;
    this.renderFrame();
  }

  setSplit(enabled, pos = 0.5) {
    this.splitEnabled = enabled;
    this.splitPos = pos;
    this.renderFrame();
  }

  setShowOriginal(flag) {
    this.showOriginal = flag;
    this.renderFrame();
  }

  // Empties the canvas, in the colour of the stage around it, until the video has a frame to
  // draw: for a new source, whose first frame may be far off or never come (a picture the web
  // view cannot decode), so that the canvas never shows the picture of the source before it.
  clearPicture() {
    const gl = this.gl;
    if (!gl || this._contextLost) return;
    const [r, g, b] = VidoraGLPlayer.EMPTY_RGB;
    gl.clearColor(r, g, b, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
  }

  startLoop() {
    if (this._looping) return;
    this._looping = true;
    // Another view may have covered the canvas meanwhile; the first callback draws again.
    this._stale = true;
    this._requestTick();
  }

  stopLoop() {
    this._looping = false;
    if (!this._raf) return;
    cancelAnimationFrame(this._raf);
    this._raf = null;
  }

  renderFrame() {
    const gl = this.gl;
    const video = this.video;
    if (!gl || this._contextLost || !video || video.readyState < 2 || !video.videoWidth) return;

    // The displayed size: for pixels that are not square it differs from the coded size.
    const w = video.videoWidth;
    const h = video.videoHeight;
    if (this.canvas.width !== w || this.canvas.height !== h) {
      this.canvas.width = w;
      this.canvas.height = h;
      gl.viewport(0, 0, w, h);
    }

    gl.useProgram(this.program);
    gl.bindTexture(gl.TEXTURE_2D, this.tex);
    // The whole frame on every draw: uploading the element gives the picture as displayed
    // (scaled to its pixel shape) and the frame the element shows now. Writing into storage of
    // the displayed size put the coded picture there unscaled, and waiting for a frame report
    // to upload showed the previous frame, since reports arrive after the frame has changed.
    // May throw for a frame the page may not read (no cross-origin permission); that is left
    // to the caller.
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, gl.RGBA, gl.UNSIGNED_BYTE, video);

    const p = this.params;
    const u = this.u;
    gl.uniform2f(u.texel, 1 / w, 1 / h);
    gl.uniform1f(u.brightness, p.brightness || 0);
    // A given 0 stays 0 here: contrast 0 flattens, saturation 0 draws grey.
    gl.uniform1f(u.contrast, p.contrast ?? 1);
    gl.uniform1f(u.gamma, p.gamma ?? 1);
    gl.uniform1f(u.saturation, p.saturation ?? 1);
    gl.uniform1f(u.vibrance, p.vibrance || 0);
    gl.uniform1f(u.temperature, p.temperature || 0);
    const shadow = p.shadowRgb ?? VidoraGLPlayer.NO_TINT;
    const highlight = p.highlightRgb ?? VidoraGLPlayer.NO_TINT;
    gl.uniform3f(u.shadowRgb, shadow[0], shadow[1], shadow[2]);
    gl.uniform3f(u.highlightRgb, highlight[0], highlight[1], highlight[2]);
    gl.uniform1f(u.sharpness, p.sharpness || 0);
    gl.uniform1f(u.splitPos, this.splitEnabled ? this.splitPos : -1.0);
    gl.uniform1i(u.showOriginal, this.showOriginal ? 1 : 0);

    gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
  }

  // A playing video may show a new frame at any display refresh, and the reports of presented
  // frames come too late to tell which; so while it plays, every animation frame is drawn. One
  // that plays without a picture (its sound alone, or a picture the web view cannot decode) has
  // nothing to draw: the loop rests until a picture comes, which its size change announces.
  _playing() {
    const video = this.video;
    return !!video && !video.paused && !video.ended && video.videoWidth > 0;
  }

  _requestTick() {
    if (!this._looping || this._raf) return;
    if (!this._stale && this._settleFrames === 0 && !this._playing()) return;
    this._raf = requestAnimationFrame(this._loopTick);
  }

  _initGL() {
    const gl = this.gl;
    const program = gl.createProgram();
    const shaders = [
      [gl.VERTEX_SHADER, VidoraGLPlayer.VERTEX_SHADER],
      [gl.FRAGMENT_SHADER, VidoraGLPlayer.FRAGMENT_SHADER],
    ].map(([type, source]) => {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, source);
      gl.compileShader(shader);
      gl.attachShader(program, shader);
      return shader;
    });
    gl.linkProgram(program);
    // Queried once, only to leave a trace for diagnosis; a broken program simply draws nothing.
    if (!gl.getProgramParameter(program, gl.LINK_STATUS) && !gl.isContextLost()) {
      const logs = shaders.map((s) => gl.getShaderInfoLog(s)).filter(Boolean);
      console.error('preview renderer: shader link failed', gl.getProgramInfoLog(program), logs);
    }
    this.program = program;

    const quad = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, quad);
    gl.bufferData(gl.ARRAY_BUFFER, VidoraGLPlayer.QUAD, gl.STATIC_DRAW);
    const aPos = gl.getAttribLocation(program, 'aPos');
    gl.vertexAttribPointer(aPos, 2, gl.FLOAT, false, 0, 0);
    gl.enableVertexAttribArray(aPos);

    this.tex = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, this.tex);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);

    const uniform = (name) => gl.getUniformLocation(program, name);
    this.u = {
      texel: uniform('uTexel'),
      brightness: uniform('uBrightness'),
      contrast: uniform('uContrast'),
      gamma: uniform('uGamma'),
      saturation: uniform('uSaturation'),
      vibrance: uniform('uVibrance'),
      temperature: uniform('uTemperature'),
      shadowRgb: uniform('uShadowRgb'),
      highlightRgb: uniform('uHighlightRgb'),
      sharpness: uniform('uSharpness'),
      splitPos: uniform('uSplitPos'),
      showOriginal: uniform('uShowOriginal'),
    };
  }

  // A lost context (a reset of the graphics processor, a driver update, a laptop waking up)
  // comes back only when the loss is claimed; the objects of the old context are gone then,
  // so they are made again and the current frame is drawn.
  _watchContext() {
    this.canvas.addEventListener('webglcontextlost', (event) => {
      event.preventDefault();
      this._contextLost = true;
    });
    this.canvas.addEventListener('webglcontextrestored', () => {
      this._contextLost = false;
      this._initGL();
      this.gl.viewport(0, 0, this.canvas.width, this.canvas.height);
      this.renderFrame();
    });
  }

  // Asks the loop for a draw whenever the canvas may have to show something new: a frame the
  // web view presents (a seek or new data while paused), playback starting or stopping, and a
  // new size of the video or of the canvas on the page.
  _watchFrames() {
    const video = this.video;
    if (!video) return;
    const reported = typeof video.requestVideoFrameCallback === 'function';
    const onEvent = reported ? this._invalidate : () => {
      this._settleFrames = VidoraGLPlayer.UNREPORTED_SETTLE_FRAMES;
      this._invalidate();
    };
    for (const name of VidoraGLPlayer.FRAME_EVENTS) video.addEventListener(name, onEvent);
    if (typeof ResizeObserver === 'function') {
      this._resizeObserver = new ResizeObserver(this._invalidate);
      this._resizeObserver.observe(this.canvas);
    }
    if (!reported) return;
    const onFrame = () => {
      this._invalidate();
      video.requestVideoFrameCallback(onFrame);
    };
    video.requestVideoFrameCallback(onFrame);
  }
}

window.VidoraGLPlayer = VidoraGLPlayer;
