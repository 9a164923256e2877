package engine;

import com.quorvel.brin.zk.GameActivity;
import java.io.BufferedReader;
import java.io.File;
import java.io.FileReader;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * The desktop host: plays a game data folder the way a device does. It loads the library, hands over
 * the package name, paths, MAC address, device and locale records and the asset folder, calls the
 * renderer's init on its GL thread, then runs one frame per frame interval, feeding touches and keys
 * from an input script and writing screenshots on request.
 *
 * Usage: Host --assets DIR --data DIR [--frames N] [--size WxH] [--input FILE] [--shots DIR]
 *
 * Input script lines ("#" starts a comment, "\#" is a "#"), each applied at its frame number, steps of
 * one frame in the order written:
 *   FRAME touch_begin ID X Y | touch_move ID X Y | touch_end ID X Y | key CODE | shot NAME
 *   FRAME network CODE | event A B S1 S2 S3 | share CODE | stop | start | pause | resume | lose_context
 *   FRAME text REST | delete | keyboard will_show|did_show|will_hide|did_hide X Y W H S
 * "text" types the rest of the line (after one blank), with "\n" for a line feed, "\#" for "#" and
 * "\\" for a backslash; "keyboard" sends a keyboard notification with its rectangle in points
 * (origin bottom-left) and its duration in seconds.
 */
public final class Host {
    /** One input step: its frame, its words and the raw rest of the line after the first word. */
    public static final class Step {
        public final int frame;
        public final String[] words;
        public final String rest;

        Step(int frame, String[] words, String rest) {
            this.frame = frame;
            this.words = words;
            this.rest = rest;
        }
    }

    /** A line's frame and command word. */
    private static final Pattern HEAD = Pattern.compile("^\\S+\\s+\\S+");

    private static final String[] KEYBOARD_EVENTS = {"will_show", "did_show", "will_hide", "did_hide"};

    public static void main(String[] args) throws Exception {
        String assets = "sample";
        String data = "build/host-data";
        String input = null;
        String shots = "build/host-shots";
        int frames = 180;
        int width = 960;
        int height = 640;
        for (int i = 0; i + 1 < args.length; i += 2) {
            switch (args[i]) {
                case "--assets": assets = args[i + 1]; break;
                case "--data": data = args[i + 1]; break;
                case "--input": input = args[i + 1]; break;
                case "--shots": shots = args[i + 1]; break;
                case "--frames": frames = Integer.parseInt(args[i + 1]); break;
                case "--size": {
                    String[] wh = args[i + 1].split("x");
                    width = Integer.parseInt(wh[0]);
                    height = Integer.parseInt(wh[1]);
                    break;
                }
                default: throw new IllegalArgumentException("unknown option " + args[i]);
            }
        }
        List<Step> steps = input == null ? new ArrayList<>() : readSteps(input);
        new File(data).mkdirs();
        new File(shots).mkdirs();
        System.loadLibrary("quorvel");
        String root = new File(data).getAbsolutePath() + "/";
        EngineHelper.setPackageName("com.quorvel.brin.zk");
        EngineHelper.setRomDataPath(root);
        EngineHelper.nativeSetExternalAssetPath("");
        EngineHelper.nativeSetExternalPath("");
        EngineHelper.nativeSetMacAddress("02:00:00:00:00:01");
        EngineHelper.nativeSetDeviceModel("desktop-host");
        EngineHelper.nativeSetDeviceInfo(new DeviceInfo());
        EngineHelper.nativeSetLocaleInfo(new LocaleInfo());
        EngineHelper.nativeSetAssetManager(new AssetManager(new File(assets).getAbsolutePath()));

        final int w = width;
        final int h = height;
        final int total = frames;
        final String shotDir = shots;
        Thread gl = new Thread(() -> run(w, h, total, steps, shotDir), "GLThread");
        gl.start();
        gl.join();
        System.out.println("[host] done, terminated=" + GameActivity.terminated);
    }

    private static void run(int width, int height, int frames, List<Step> steps, String shots) {
        EngineRenderer.nativeInit(width, height);
        long interval = (long) (EngineRenderer.nativeFrameInterval() * 1e9);
        long next = System.nanoTime();
        int s = 0;
        for (int frame = 0; frame < frames && !GameActivity.terminated; ++frame) {
            while (s < steps.size() && steps.get(s).frame <= frame) apply(steps.get(s++), shots);
            if (!EngineRenderer.nativeRender()) {
                System.out.println("[host] the director ended at frame " + frame);
                break;
            }
            next += interval;
            long wait = next - System.nanoTime();
            if (wait > 0) {
                try {
                    Thread.sleep(wait / 1000000, (int) (wait % 1000000));
                } catch (InterruptedException e) {
                    return;
                }
            }
        }
        EngineRenderer.nativeScreenshot(shots + "/last.png");
        System.out.println("[host] screenshot " + shots + "/last.png");
    }

    /** Applies one step now. */
    public static void apply(Step step, String shots) {
        String[] w = step.words;
        switch (w[0]) {
            case "touch_begin": EngineRenderer.nativeTouchesBegin(i(w[1]), f(w[2]), f(w[3])); break;
            case "touch_move": EngineRenderer.nativeTouchesMove(i(w[1]), f(w[2]), f(w[3])); break;
            case "touch_end": EngineRenderer.nativeTouchesEnd(i(w[1]), f(w[2]), f(w[3])); break;
            case "key": EngineRenderer.nativeKeyDown(i(w[1])); break;
            case "text": EngineRenderer.nativeInsertText(unescape(step.rest)); break;
            case "delete": EngineRenderer.nativeDeleteBackward(); break;
            case "keyboard": {
                int event = java.util.Arrays.asList(KEYBOARD_EVENTS).indexOf(w[1]);
                if (event < 0) {
                    System.out.println("[host] unknown keyboard event " + w[1]);
                    break;
                }
                EngineRenderer.nativeKeyboard(event, f(w[2]), f(w[3]), f(w[4]), f(w[5]), f(w[6]));
                break;
            }
            case "network": NetworkReceiver.nativeNetworkChange(i(w[1])); break;
            case "event": EngineHelper.javaCallEvent(i(w[1]), i(w[2]), w[3], w[4], w[5]); break;
            case "share": GameActivity.wxShareResult(i(w[1])); break;
            case "stop": EngineHelper.nativeOnStop(); break;
            case "start": EngineHelper.nativeOnStart(); break;
            case "pause": EngineRenderer.nativeOnPause(); break;
            case "resume": EngineRenderer.nativeOnResume(); break;
            case "lose_context": EngineRenderer.nativeLoseContext(); EngineRenderer.nativeInit(0, 0); break;
            case "shot": {
                String path = shots + "/" + w[1] + ".png";
                if (EngineRenderer.nativeScreenshot(path)) System.out.println("[host] screenshot " + path);
                break;
            }
            default: System.out.println("[host] unknown input step " + w[0]);
        }
    }

    private static int i(String s) { return Integer.parseInt(s); }

    private static float f(String s) { return Float.parseFloat(s); }

    /** "\\n" to a line feed, "\\#" to "#", "\\\\" to a backslash; any other backslash stays. */
    public static String unescape(String text) {
        StringBuilder out = new StringBuilder();
        for (int k = 0; k < text.length(); ++k) {
            char c = text.charAt(k);
            char next = k + 1 < text.length() ? text.charAt(k + 1) : 0;
            if (c == '\\' && (next == 'n' || next == '#' || next == '\\')) {
                out.append(next == 'n' ? '\n' : next);
                ++k;
            } else {
                out.append(c);
            }
        }
        return out.toString();
    }

    /** The line up to its first "#" that no backslash escapes. */
    static String cutComment(String line) {
        for (int k = 0; k < line.length(); ++k) {
            char c = line.charAt(k);
            if (c == '\\') {
                ++k;
            } else if (c == '#') {
                return line.substring(0, k);
            }
        }
        return line;
    }

    private static List<Step> readSteps(String path) throws IOException {
        try (BufferedReader r = new BufferedReader(new FileReader(path))) {
            return readSteps(r);
        }
    }

    /** Input script lines to steps, sorted by frame (steps of one frame keep their order). */
    public static List<Step> readSteps(BufferedReader r) throws IOException {
        List<Step> steps = new ArrayList<>();
        for (String line; (line = r.readLine()) != null;) {
            line = cutComment(line).trim();
            if (line.isEmpty()) continue;
            String[] words = line.split("\\s+");
            Matcher head = HEAD.matcher(line);
            String tail = "";
            if (head.find()) tail = line.substring(Math.min(line.length(), head.end() + 1));
            String[] rest = new String[words.length - 1];
            System.arraycopy(words, 1, rest, 0, rest.length);
            if (rest.length == 0) throw new IOException("a step without a command: " + line);
            steps.add(new Step(Integer.parseInt(words[0]), rest, tail));
        }
        steps.sort((a, b) -> Integer.compare(a.frame, b.frame));
        return steps;
    }
}
