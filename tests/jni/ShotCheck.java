import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import javax.imageio.ImageIO;

/**
 * Checks the screenshots of one play of the sample game (scripts/play-sample with host/demo.input) at
 * known points: the title screen's panel, text box and button and the server list's panels and rows
 * where sample/ui/title.txt, sample/update/ui/servers.txt and sample/logic/list.sdt place them (each box
 * has its colour just inside every edge and another colour just outside), ink (pixels away from the
 * background colour) in the title, the text box and the answer label, the pressed button's frame, and
 * that between two shots without input only the star animation's box changes.
 *
 * Usage: ShotCheck SHOTS_FOLDER. Prints each failed check; exits 1 when any failed.
 */
public final class ShotCheck {
    /** A box in shot pixels: x to the right, y down from the top of the shot. */
    record Box(int x, int y, int w, int h) {
        boolean contains(int px, int py) { return px >= x && px < x + w && py >= y && py < y + h; }
        int cx() { return x + w / 2; }
        int cy() { return y + h / 2; }
    }

    static final int PANEL = rgb(32, 48, 80);
    static final int PANEL_EDGE = rgb(144, 192, 255);
    static final int INPUT_BACK = rgb(16, 24, 40);
    static final int INPUT_EDGE = rgb(96, 128, 176);
    static final int BUTTON_EDGE = rgb(200, 230, 255);
    static final int LIST_PANEL = rgb(58, 42, 26);
    static final int LIST_BACK = rgb(84, 64, 42);

    static final Box PANEL_BOX = new Box(20, 20, 540, 600);
    static final Box PANEL_EDGE_BOX = new Box(18, 18, 544, 604);
    static final Box TITLE_BOX = new Box(40, 40, 500, 70);
    static final Box STAR_BOX = new Box(240, 130, 100, 100);
    static final Box INPUT_EDGE_BOX = new Box(58, 268, 444, 54);
    static final Box INPUT_BACK_BOX = new Box(60, 270, 440, 50);
    static final Box INPUT_TEXT_BOX = new Box(72, 270, 416, 50);
    static final Box BUTTON_BOX = new Box(180, 360, 200, 70);
    static final Box PRESSED_BUTTON_BOX = new Box(170, 357, 220, 77);
    static final Box ANSWER_BOX = new Box(40, 470, 500, 50);
    static final Box LIST_PANEL_BOX = new Box(620, 80, 320, 480);
    static final Box HEADING_BOX = new Box(620, 96, 320, 44);
    static final Box LIST_BOX = new Box(640, 156, 280, 380);
    static final int ROWS = 5;
    static final int ROW_PITCH = 64;
    static final int ROW_HEIGHT = 56;

    private static final List<String> failures = new ArrayList<>();

    static int rgb(int r, int g, int b) { return (r << 16) | (g << 8) | b; }

    static void check(boolean ok, String what) {
        if (!ok) failures.add(what);
    }

    static String text(int c) { return ((c >> 16) & 255) + "," + ((c >> 8) & 255) + "," + (c & 255); }

    /** An opaque pixel of exactly this colour (a step of 2 per channel allowed for rounding). */
    static boolean is(BufferedImage im, int x, int y, int colour) {
        int p = im.getRGB(x, y);
        if ((p >>> 24) != 255) return false;
        for (int shift = 0; shift <= 16; shift += 8)
            if (Math.abs(((p >> shift) & 255) - ((colour >> shift) & 255)) > 2) return false;
        return true;
    }

    /** A pixel plainly away from the colour: ink on that background. */
    static boolean ink(BufferedImage im, int x, int y, int background) {
        int p = im.getRGB(x, y);
        if ((p >>> 24) != 255) return true;
        int d = 0;
        for (int shift = 0; shift <= 16; shift += 8) d += Math.abs(((p >> shift) & 255) - ((background >> shift) & 255));
        return d > 60;
    }

    /** The box's colour just inside the middle of each edge, something else just outside. */
    static void box(String shot, BufferedImage im, String name, Box b, int colour) {
        int[][] inside = {{b.x, b.cy()}, {b.x + b.w - 1, b.cy()}, {b.cx(), b.y}, {b.cx(), b.y + b.h - 1}};
        int[][] outside = {{b.x - 1, b.cy()}, {b.x + b.w, b.cy()}, {b.cx(), b.y - 1}, {b.cx(), b.y + b.h}};
        for (int[] p : inside)
            check(is(im, p[0], p[1], colour), shot + ": " + name + " " + text(colour) + " at (" + p[0] + "," + p[1]
                    + "), found " + text(im.getRGB(p[0], p[1])));
        for (int[] p : outside)
            check(!is(im, p[0], p[1], colour), shot + ": " + name + " ends before (" + p[0] + "," + p[1] + ")");
    }

    /** The ink of a box on its background: the count and the ink's bounds (x0, y0, x1, y1). */
    static int[] inkIn(BufferedImage im, Box b, int background) {
        int[] r = {0, Integer.MAX_VALUE, Integer.MAX_VALUE, -1, -1};
        for (int y = b.y; y < b.y + b.h; ++y)
            for (int x = b.x; x < b.x + b.w; ++x)
                if (ink(im, x, y, background)) {
                    ++r[0];
                    r[1] = Math.min(r[1], x);
                    r[2] = Math.min(r[2], y);
                    r[3] = Math.max(r[3], x);
                    r[4] = Math.max(r[4], y);
                }
        return r;
    }

    /** Ink in the box, its middle within slack pixels of the box's middle across (and down, when asked). */
    static void inked(String shot, BufferedImage im, String name, Box b, int background, int slack, boolean down) {
        int[] r = inkIn(im, b, background);
        if (r[0] < 40) {
            failures.add(shot + ": no ink in " + name + " (" + r[0] + " pixels)");
            return;
        }
        int mx = (r[1] + r[3]) / 2, my = (r[2] + r[4]) / 2;
        check(Math.abs(mx - b.cx()) <= slack, shot + ": " + name + "'s ink centred across at " + mx + ", box " + b.cx());
        if (down) check(Math.abs(my - b.cy()) <= slack, shot + ": " + name + "'s ink centred down at " + my + ", box " + b.cy());
    }

    static void plain(String shot, BufferedImage im, String name, Box b, int background) {
        int n = inkIn(im, b, background)[0];
        check(n == 0, shot + ": " + name + " is plain, found " + n + " ink pixels");
    }

    static BufferedImage read(File folder, String shot) throws IOException {
        File f = new File(folder, shot + ".png");
        BufferedImage im = f.isFile() ? ImageIO.read(f) : null;
        if (im == null || im.getWidth() != 960 || im.getHeight() != 640)
            throw new IOException("no 960 x 640 shot " + f);
        return im;
    }

    /** The title screen's and the server list's fixed parts, the same in every shot after the start. */
    static void screen(String shot, BufferedImage im) {
        box(shot, im, "panel edge", PANEL_EDGE_BOX, PANEL_EDGE);
        box(shot, im, "panel", PANEL_BOX, PANEL);
        box(shot, im, "text box edge", INPUT_EDGE_BOX, INPUT_EDGE);
        box(shot, im, "text box", INPUT_BACK_BOX, INPUT_BACK);
        inked(shot, im, "title", TITLE_BOX, PANEL, 3, true);
        box(shot, im, "list panel", LIST_PANEL_BOX, LIST_PANEL);
        box(shot, im, "list", LIST_BOX, LIST_BACK);
        inked(shot, im, "list heading", HEADING_BOX, LIST_PANEL, 3, true);
        for (int i = 0; i < ROWS; ++i) {
            Box row = new Box(LIST_BOX.x, LIST_BOX.y + ROW_PITCH * i, LIST_BOX.w, ROW_HEIGHT);
            inked(shot, im, "list row " + i, row, LIST_BACK, 3, true);
            Box gap = new Box(LIST_BOX.x, row.y + ROW_HEIGHT, LIST_BOX.w, ROW_PITCH - ROW_HEIGHT);
            plain(shot, im, "the gap below list row " + i, gap, LIST_BACK);
        }
        int below = LIST_BOX.y + ROW_PITCH * ROWS;
        plain(shot, im, "the list below its rows", new Box(LIST_BOX.x, below, LIST_BOX.w, LIST_BOX.y + LIST_BOX.h - below),
                LIST_BACK);
    }

    /** The button up: its edge at its box, the face's two tones away from the caption. */
    static void buttonUp(String shot, BufferedImage im) {
        box(shot, im, "button", BUTTON_BOX, BUTTON_EDGE);
        check(is(im, 195, 375, rgb(79, 157, 231)) && is(im, 195, 415, rgb(50, 122, 208)),
                shot + ": the button's up face at (195,375) and (195,415), found " + text(im.getRGB(195, 375)) + " and "
                        + text(im.getRGB(195, 415)));
    }

    public static void main(String[] args) throws Exception {
        File folder = new File(args[0]);
        BufferedImage title = read(folder, "title");
        BufferedImage typed = read(folder, "typed");
        BufferedImage pressed = read(folder, "pressed");
        BufferedImage answer = read(folder, "answer");
        BufferedImage still1 = read(folder, "still1");
        BufferedImage still2 = read(folder, "still2");
        BufferedImage list = read(folder, "list");

        String[] names = {"title", "typed", "answer", "still1", "still2", "list"};
        BufferedImage[] shots = {title, typed, answer, still1, still2, list};
        for (int i = 0; i < shots.length; ++i) {
            screen(names[i], shots[i]);
            buttonUp(names[i], shots[i]);
        }

        // The text box: empty before the typing, the typed text from its left side after it.
        plain("title", title, "the text box", INPUT_TEXT_BOX, INPUT_BACK);
        for (String shot : new String[] {"typed", "answer"}) {
            int[] r = inkIn(shot.equals("typed") ? typed : answer, INPUT_TEXT_BOX, INPUT_BACK);
            check(r[0] >= 40, shot + ": the typed text in the text box (" + r[0] + " ink pixels)");
            check(r[0] < 40 || r[1] < INPUT_TEXT_BOX.x + 12, shot + ": the typed text starts at the left, at " + r[1]);
        }

        // The answer label: the server's first answer on the title, its answer to the typed text later.
        inked("title", title, "answer label", ANSWER_BOX, PANEL, 3, true);
        inked("answer", answer, "answer label", ANSWER_BOX, PANEL, 3, true);
        int changed = 0;
        for (int y = ANSWER_BOX.y; y < ANSWER_BOX.y + ANSWER_BOX.h; ++y)
            for (int x = ANSWER_BOX.x; x < ANSWER_BOX.x + ANSWER_BOX.w; ++x)
                if (title.getRGB(x, y) != answer.getRGB(x, y)) ++changed;
        check(changed > 40, "the answer label changed between title and answer (" + changed + " pixels)");

        // The pressed button: the second frame, grown about its centre.
        check(is(pressed, 195, 375, rgb(35, 93, 163)), "pressed: the button's pressed face at (195,375), found "
                + text(pressed.getRGB(195, 375)));
        check(!is(pressed, PRESSED_BUTTON_BOX.x + 1, BUTTON_BOX.cy(), PANEL)
                        && is(pressed, PRESSED_BUTTON_BOX.x - 1, BUTTON_BOX.cy(), PANEL),
                "pressed: the grown button's left side at x " + PRESSED_BUTTON_BOX.x);

        // No input between still1 and still2: nothing outside the star's box differs. The star turns:
        // its box differs between these two, or (should the two fall on the same frame of its loop)
        // between title and still1.
        int outside = 0, inside = 0, earlier = 0;
        for (int y = 0; y < 640; ++y)
            for (int x = 0; x < 960; ++x) {
                boolean differs = still1.getRGB(x, y) != still2.getRGB(x, y);
                if (!STAR_BOX.contains(x, y)) {
                    if (differs) ++outside;
                } else {
                    if (differs) ++inside;
                    if (title.getRGB(x, y) != still1.getRGB(x, y)) ++earlier;
                }
            }
        check(outside == 0, "still1 and still2 differ outside the star's box (" + outside + " pixels)");
        check(inside > 0 || earlier > 0, "the star's box changes between shots (" + inside + ", " + earlier + ")");

        for (String f : failures) System.out.println("FAILED: " + f);
        System.out.println(failures.isEmpty() ? "every shot as placed" : failures.size() + " checks failed");
        System.exit(failures.isEmpty() ? 0 : 1);
    }
}
