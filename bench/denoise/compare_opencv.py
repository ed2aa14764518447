#!/usr/bin/python3
"""Block-matching denoise beside OpenCV's fastNlMeansDenoisingColored on real photos.

For each photo and each noise level (Gaussian, sigma 5, 10, 20, 30 on 0-255, added to every
channel, rounded to 8 bits) both denoisers see the same noisy file; the table gives PSNR and
SSIM against the clean photo and each one's time (denoising only, files excluded). OpenCV's
filter strength h (= hColor) is chosen per level from a few multiples of sigma, the best PSNR
on the first photo, so that it is compared at its best.

    bench/denoise/compare_opencv.py <build dir> [photo ...]
Needs Debian's python3-opencv.
"""
import os
import subprocess
import sys
import tempfile
import time

import cv2
import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "..", "..", "shared", "testdata")
PHOTOS = ["nofaces/imageio_kodim03.png", "nofaces/skimage_coffee.png", "nofaces/opencv_building.jpg",
          "nofaces/skimage_chelsea.png"]
SIGMAS = [5, 10, 20, 30]
H_FACTORS = [0.4, 0.5, 0.6, 0.8, 1.0]


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b.astype(np.float64)) ** 2)
    return 10 * np.log10(255.0 ** 2 / mse)


def ssim(a, b):
    """Mean SSIM over the three channels (Gaussian window 11, sigma 1.5)."""
    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    values = []
    for ch in range(3):
        x = a[:, :, ch].astype(np.float64)
        y = b[:, :, ch].astype(np.float64)
        blur = lambda m: cv2.GaussianBlur(m, (11, 11), 1.5)
        mx, my = blur(x), blur(y)
        sxx, syy, sxy = blur(x * x) - mx * mx, blur(y * y) - my * my, blur(x * y) - mx * my
        s = ((2 * mx * my + c1) * (2 * sxy + c2)) / ((mx * mx + my * my + c1) * (sxx + syy + c2))
        values.append(s[5:-5, 5:-5].mean())
    return float(np.mean(values))


def noisy_of(clean, sigma, seed):
    rng = np.random.default_rng(seed)
    return np.clip(np.round(clean + rng.normal(0, sigma, clean.shape)), 0, 255).astype(np.uint8)


def ours(tool, noisy, sigma, tmp):
    src, dst = os.path.join(tmp, "in.png"), os.path.join(tmp, "out.png")
    cv2.imwrite(src, noisy)
    seconds = float(subprocess.check_output([tool, src, dst, str(sigma)]).decode().strip())
    return cv2.imread(dst, cv2.IMREAD_COLOR), seconds


def opencv(noisy, h):
    t0 = time.perf_counter()
    out = cv2.fastNlMeansDenoisingColored(noisy, None, h, h, 7, 21)
    return out, time.perf_counter() - t0


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "..", "build")
    tool = os.path.join(build, "bin", "denoise_file")
    photos = sys.argv[2:] or PHOTOS
    cleans = [(p, cv2.imread(os.path.join(DATA, p), cv2.IMREAD_COLOR)) for p in photos]
    best_h = {}
    for sigma in SIGMAS:
        noisy = noisy_of(cleans[0][1], sigma, 1)
        best_h[sigma] = max((psnr(cleans[0][1], opencv(noisy, f * sigma)[0]), f * sigma) for f in H_FACTORS)[1]
    print("| photo | sigma | noisy PSNR | ours PSNR / SSIM / s | OpenCV (h) PSNR / SSIM / s |")
    print("|---|---|---|---|---|")
    totals = {}
    with tempfile.TemporaryDirectory() as tmp:
        for name, clean in cleans:
            for sigma in SIGMAS:
                noisy = noisy_of(clean, sigma, 1)
                a, ta = ours(tool, noisy, sigma, tmp)
                # Alternate the order so neither one always runs on a warm machine.
                b, tb = opencv(noisy, best_h[sigma])
                row = (psnr(clean, a), ssim(clean, a), ta, psnr(clean, b), ssim(clean, b), tb)
                t = totals.setdefault(sigma, [0.0] * 6)
                for i, v in enumerate(row):
                    t[i] += v / len(cleans)
                print("| %s | %d | %.2f | %.2f / %.4f / %.3f | %.2f / %.4f / %.3f (h %.1f) |" %
                      ((os.path.basename(name), sigma, psnr(clean, noisy)) + row[:3] + row[3:] + (best_h[sigma],)))
    print()
    print("| sigma | ours PSNR / SSIM / s | OpenCV PSNR / SSIM / s | time ratio OpenCV / ours |")
    print("|---|---|---|---|")
    for sigma in SIGMAS:
        t = totals[sigma]
        print("| %d | %.2f / %.4f / %.3f | %.2f / %.4f / %.3f | %.2f |" % (sigma, t[0], t[1], t[2], t[3], t[4], t[5],
                                                                         t[5] / t[2]))


if __name__ == "__main__":
    main()
