#pragma once
// Mesa's software texture decoders as an independent reference: a surfaceless EGL context (no
// display needed), blocks uploaded as a compressed texture and read back as RGBA8.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <cstring>
#include <vector>

class MesaTextureDecoder {
public:
    MesaTextureDecoder() {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            return;
        }
        display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, &major, &minor) || !eglBindAPI(EGL_OPENGL_API)) {
            return;
        }
        context_ = eglCreateContext(display_, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, nullptr);
        ready_ = context_ != EGL_NO_CONTEXT && eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
        if (ready_) {
            glGenTextures(1, &texture_);
            glBindTexture(GL_TEXTURE_2D, texture_);
        }
    }
    ~MesaTextureDecoder() {
        if (ready_) {
            glDeleteTextures(1, &texture_);
            eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        if (context_ != EGL_NO_CONTEXT) {
            eglDestroyContext(display_, context_);
        }
        // The display stays initialized for the rest of the run (the next decoder gets the same
        // one): terminating it unloads Mesa's driver, which leaves its own allocations behind.
    }
    MesaTextureDecoder(const MesaTextureDecoder&) = delete;
    MesaTextureDecoder& operator=(const MesaTextureDecoder&) = delete;

    bool ready() const { return ready_; }

    // Decodes `count` blocks of one row (an image count × blockWidth wide) in the given GL
    // compressed format into RGBA8 rows; false on a GL error. Uploads at most 256 blocks at a
    // time, which keeps every texture within GL's size limit.
    bool decodeRow(GLenum format, unsigned blockWidth, unsigned blockHeight, const uint8_t* blocks, unsigned count,
                   unsigned blockBytes, std::vector<uint8_t>& rgba) {
        const size_t rowBytes = size_t(count) * blockWidth * 4;
        rgba.assign(rowBytes * blockHeight, 0);
        std::vector<uint8_t> part;
        for (unsigned first = 0; first < count; first += 256) {
            const unsigned n = count - first < 256 ? count - first : 256;
            const GLsizei width = GLsizei(n * blockWidth), height = GLsizei(blockHeight);
            glCompressedTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GLsizei(n * blockBytes),
                                   blocks + size_t(first) * blockBytes);
            if (glGetError() != GL_NO_ERROR) {
                return false;
            }
            part.assign(size_t(width) * height * 4, 0);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, part.data());
            if (glGetError() != GL_NO_ERROR) {
                return false;
            }
            for (unsigned y = 0; y < blockHeight; ++y) {
                std::memcpy(&rgba[y * rowBytes + size_t(first) * blockWidth * 4], &part[size_t(y) * width * 4],
                            size_t(width) * 4);
            }
        }
        return true;
    }

private:
    EGLDisplay display_ = EGL_NO_DISPLAY;
    EGLContext context_ = EGL_NO_CONTEXT;
    GLuint texture_ = 0;
    bool ready_ = false;
};
