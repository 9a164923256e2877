import com.quorvel.brin.zk.GameActivity;
import engine.AssetManager;
import engine.DeviceInfo;
import engine.EngineHelper;
import engine.EngineRenderer;
import engine.Host;
import engine.LocaleInfo;
import engine.NetworkReceiver;
import java.io.BufferedReader;
import java.io.File;
import java.io.IOException;
import java.io.StringReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;

/**
 * Drives the library in a real JVM the way the activity does: every setter native, the device and
 * locale records, the platform event, the network change, the share result, stop and start, and each
 * call into Java, observed through the static methods of the game activity. The game's scripts echo
 * what they receive back to Java through the sapp module's calls.
 */
public final class BridgeTest {
    private static int passed = 0;
    private static int failed = 0;

    private static void check(boolean ok, String what) {
        if (ok) {
            ++passed;
        } else {
            ++failed;
            System.out.println("FAILED: " + what);
            System.out.println("  calls: " + GameActivity.calls());
        }
    }

    private static void expectCall(String call) {
        check(GameActivity.calls().contains(call), "the activity was called: " + call);
    }

    private static void write(Path root, String name, String text) throws IOException {
        Path p = root.resolve(name);
        Files.createDirectories(p.getParent());
        Files.write(p, text.getBytes(StandardCharsets.UTF_8));
    }

    public static void main(String[] args) throws Exception {
        Path base = Files.createTempDirectory("jni_bridge");
        Path assets = base.resolve("assets");
        Path rom = base.resolve("rom");
        Files.createDirectories(rom);
        write(rom, "version.dat", "");
        write(assets, "config/init.config", String.join("\n",
                "bridge = {}",
                "sapp.set_script_platform_call('bridge.on_platform')",
                "sapp.set_script_function_wx_share_result('bridge.on_share')",
                "s_system.set_reach_internet_script('bridge.on_network')",
                "function bridge.on_platform(a, b, s1, s2, s3)",
                "  if s1 == 'reach' then sapp.exec_java_event(a, tostring(s_system.get_reach_internet())) "
                        + "return true end",
                "  sapp.exec_java_event(a + b, s1 .. '|' .. s2 .. '|' .. s3) return true end",
                "function bridge.on_share(code) sapp.exec_java_event(1000 + code, 'share') end",
                "function bridge.on_network(status) sapp.exec_java_event(2000 + status, 'network') end",
                ""));
        write(assets, "logic/e.sdt", String.join("\n",
                "if not bridge.started then",
                "  bridge.started = true",
                "  local d = s_system.get_device_info_utf8()",
                "  local l = s_system.get_locale_info_utf8()",
                "  sapp.exec_java_event(1, d.name .. ',' .. d.model .. ',' .. d.serial .. ',' .. d.cpu_model"
                        + " .. ',[' .. d.identifier .. ']')",
                "  sapp.exec_java_event(2, l.country .. ',' .. l.language .. ',' .. l.currencysymbol)",
                "  sapp.exec_java_event(3, s_system.getinfo('ua'))",
                "  sapp.open_url('http://example.invalid/a')",
                "  sapp.open_other_login()",
                "  sapp.open_platform_login('tok')",
                "  sapp.other_login_result(5, 6)",
                "  sapp.wxShareText(1, 't', 'd')",
                "  sapp.wxShareUrl(2, 't', 'd', 'u')",
                "  sapp.open_other_paymentview(1, 'b', 3, 'd', 'e', 6, 7)",
                "  sapp.showPayment(1, 2, 'c', 'd', 'e', 'f', 'g')",
                "  sapp.open_agreements()",
                "  sapp.exec_java_event(4, tostring(s_system.get_reach_internet()))",
                // Bytes that are not UTF-8 on their way to Java: the GBK form of a Chinese field, a
                // field with no GBK form, stray bytes, and a character cut at the end of the text.
                "  local g = s_system.get_device_info_gbk()",
                "  local u = s_system.get_device_info_utf8()",
                "  sapp.exec_java_event(10, g.system_name)",
                "  sapp.exec_java_event(11, '[' .. g.system_version .. ']')",
                "  sapp.exec_java_event(12, u.system_name .. u.system_version)",
                "  sapp.exec_java_event(13, 'a\\128b\\192\\128c\\237\\160\\128d\\255')",
                "  sapp.exec_java_event(14, 'end\\214')",
                "  sapp.wxShareText(15, g.system_name, u.system_version)",
                // More calls in one frame than the VM's local reference capacity: each call must free
                // what it made, or the VM's check warns.
                "  for i = 1, 40 do sapp.wxShareUrl(16, 'a', 'b', 'c') end",
                "end",
                ""));

        GameActivity.network = 1;
        System.loadLibrary("quorvel");
        EngineHelper.setPackageName("com.quorvel.brin.zk");
        EngineHelper.setRomDataPath(rom.toAbsolutePath() + "/");
        EngineHelper.nativeSetExternalAssetPath("");
        EngineHelper.nativeSetExternalPath("");
        EngineHelper.nativeSetMacAddress("02:00:00:00:00:01");
        EngineHelper.nativeSetDeviceModel("desktop-host");
        DeviceInfo device = new DeviceInfo();
        device.mName = "name-é";
        device.mModel = "model";
        device.mSerial = "serial-1";
        device.mcpuModel = "cpu";
        device.mSystemName = "\u4E2D\u6587";
        device.mSystemVersion = "v\uD83D\uDE00";
        EngineHelper.nativeSetDeviceInfo(device);
        LocaleInfo locale = new LocaleInfo();
        EngineHelper.nativeSetLocaleInfo(locale);
        EngineHelper.nativeSetAssetManager(new AssetManager(assets.toAbsolutePath().toString()));

        EngineRenderer.nativeInit(64, 64);
        for (int i = 0; i < 3; ++i) check(EngineRenderer.nativeRender(), "frame " + i + " runs");

        expectCall("execEvent(1,name-é,model,serial-1,cpu,[])");
        expectCall("execEvent(2,CN,zh,¥)");
        expectCall("execEvent(3,quorvel)");
        expectCall("openBrowser(http://example.invalid/a)");
        expectCall("openLogin(0)");
        expectCall("openLogin(tok)");
        expectCall("loginResult(5)");
        expectCall("wxShareText(1,t,d)");
        expectCall("wxShareUrl(2,t,d,u)");
        expectCall("showPaymentView(1,b,3,d,e,6,7)");
        expectCall("showPaymentUI(1,2,c,d,e,f,g)");
        expectCall("open_agreement()");
        expectCall("get_network()");
        expectCall("execEvent(4,2)");
        // Texts reach Java as String(byte[], "UTF-8") would decode them: each bad sequence becomes
        // U+FFFD, a character outside the basic plane stays one surrogate pair, and an overlong NUL is
        // no NUL (as the VM's own modified UTF-8 would read it).
        expectCall("execEvent(10,\uFFFD\uFFFD\uFFFD\uFFFD)");
        expectCall("execEvent(11,[])");
        expectCall("execEvent(12,\u4E2D\u6587v\uD83D\uDE00)");
        expectCall("execEvent(13,a\uFFFDb\uFFFD\uFFFDc\uFFFDd\uFFFD)");
        expectCall("execEvent(14,end\uFFFD)");
        expectCall("wxShareText(15,\uFFFD\uFFFD\uFFFD\uFFFD,v\uD83D\uDE00)");
        check(GameActivity.calls().stream().filter(c -> c.equals("wxShareUrl(16,a,b,c)")).count() == 40,
                "forty calls of one frame all reach Java");

        GameActivity.clearCalls();
        EngineHelper.javaCallEvent(3, 4, "x", "y", "z");
        expectCall("execEvent(7,x|y|z)");
        EngineHelper.javaCallEvent(1, 1, "x", "", "z");
        EngineHelper.javaCallEvent(1, 1, "x", null, "z");
        check(GameActivity.calls().size() == 1, "a platform event with an empty or missing text reaches no script");
        // Java texts to the scripts and back: Chinese and a surrogate pair keep their characters, a lone
        // surrogate arrives as the "?" that its UTF-8 encoding gives.
        GameActivity.clearCalls();
        EngineHelper.javaCallEvent(2, 2, "\u4E2D\u6587", "\uD83D\uDE00", "\uD800x");
        check(GameActivity.calls().equals(List.of("execEvent(4,\u4E2D\u6587|\uD83D\uDE00|?x)")),
                "Chinese, a surrogate pair and a lone surrogate cross both ways: " + GameActivity.calls());

        // The network type the activity answers, as the scripts read it: -1 none (0), 0 Wi-Fi (1), 1 mobile
        // (2); any other answer above 1 counts as none, any below -1 as mobile.
        int[][] answers = {{-1, 0}, {0, 1}, {1, 2}, {2, 0}, {5, 0}, {-2, 2}, {Integer.MIN_VALUE, 2}};
        for (int[] answer : answers) {
            GameActivity.clearCalls();
            GameActivity.network = answer[0];
            EngineHelper.javaCallEvent(50, 0, "reach", "-", "-");
            check(GameActivity.calls().equals(List.of("get_network()", "execEvent(50," + answer[1] + ")")),
                    "get_network answering " + answer[0] + " reads as " + answer[1] + ": " + GameActivity.calls());
        }

        GameActivity.clearCalls();
        NetworkReceiver.nativeNetworkChange(0);
        NetworkReceiver.nativeNetworkChange(1);
        NetworkReceiver.nativeNetworkChange(-1);
        NetworkReceiver.nativeNetworkChange(5);
        List<String> net = GameActivity.calls();
        check(net.equals(List.of("execEvent(2001,network)", "execEvent(2002,network)", "execEvent(2000,network)",
                      "execEvent(2000,network)")), "network codes map to the reach statuses: " + net);

        GameActivity.clearCalls();
        GameActivity.wxShareResult(3);
        expectCall("execEvent(1003,share)");

        // The host's input steps for the input method: comments cut at an unescaped "#", the text step
        // takes the rest of its line with its escapes; every step reaches its native (an unbound native
        // would throw here).
        List<Host.Step> steps = Host.readSteps(new BufferedReader(new StringReader(String.join("\n",
                "5 text  a\\#b \\\\ c\\nd  # a comment",
                "4 touch_begin 1 10 10",
                "5 delete",
                "5 keyboard will_show 0 0 320 100 0.25",
                "6 keyboard did_hide 0 -100 320 100 0",
                "6 touch_end 1 10 10",
                ""))));
        check(steps.size() == 6, "six steps: " + steps.size());
        check(steps.get(0).words[0].equals("touch_begin"), "steps sorted by frame");
        check(steps.get(1).words[0].equals("text") && steps.get(2).words[0].equals("delete"),
                "steps of one frame keep their order");
        String typed = Host.unescape(steps.get(1).rest);
        check(typed.equals(" a#b \\ c\nd"), "the text step's rest of the line, unescaped: [" + typed + "]");
        check(Host.unescape("x\\ty\\").equals("x\\ty\\"), "other backslashes stay");
        try {
            for (Host.Step step : steps) Host.apply(step, base.toString());
            check(true, "the input-method natives are bound");
        } catch (UnsatisfiedLinkError e) {
            check(false, "a native is not bound: " + e.getMessage());
        }
        check(EngineRenderer.nativeRender(), "running after the input steps");

        // A stop followed by a start before the lazy stop fires leaves the game running.
        EngineHelper.nativeOnStop();
        EngineHelper.nativeOnStart();
        for (int i = 0; i < 5; ++i) check(EngineRenderer.nativeRender(), "running after stop and start");
        Thread.sleep(700);
        check(EngineRenderer.nativeRender(), "still running after the lazy-stop delay");
        check(!GameActivity.terminated, "not terminated after stop and start");

        // A stop alone ends the game after the (shortened) delay.
        EngineHelper.nativeOnStop();
        boolean ended = false;
        for (int i = 0; i < 400 && !ended; ++i) {
            ended = !EngineRenderer.nativeRender();
            Thread.sleep(10);
        }
        check(ended, "the director ended after the lazy-stop delay");
        check(GameActivity.terminated, "the activity was asked to terminate the process");

        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 ? 0 : 1);
    }
}
