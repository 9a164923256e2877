package com.quorvel.brin.zk;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * The game activity on the desktop: the static methods the native library calls (each records what it
 * was asked, so that the host and the tests can see it) and the one native bound by its full name.
 */
public final class GameActivity {
    private static final List<String> calls = Collections.synchronizedList(new ArrayList<>());
    /** What get_network answers: -1 no network, 0 Wi-Fi, 1 mobile. */
    public static volatile int network = 0;
    /** Set when the library asked to end the process. */
    public static volatile boolean terminated = false;

    private GameActivity() {}

    private static void record(String call) {
        calls.add(call);
        System.out.println("[java] " + call);
    }

    public static List<String> calls() {
        synchronized (calls) {
            return new ArrayList<>(calls);
        }
    }

    public static void clearCalls() {
        calls.clear();
    }

    public static void openBrowser(String url) { record("openBrowser(" + url + ")"); }
    public static void openLogin(String text) { record("openLogin(" + text + ")"); }
    public static void loginResult(int code) { record("loginResult(" + code + ")"); }
    public static void wxShareText(int kind, String a, String b) {
        record("wxShareText(" + kind + "," + a + "," + b + ")");
    }
    public static void wxShareUrl(int kind, String a, String b, String c) {
        record("wxShareUrl(" + kind + "," + a + "," + b + "," + c + ")");
    }
    public static void showPaymentView(int a, String b, int c, String d, String e, int f, int g) {
        record("showPaymentView(" + a + "," + b + "," + c + "," + d + "," + e + "," + f + "," + g + ")");
    }
    public static void showPaymentUI(int a, int b, String c, String d, String e, String f, String g) {
        record("showPaymentUI(" + a + "," + b + "," + c + "," + d + "," + e + "," + f + "," + g + ")");
    }
    public static void execEvent(int code, String text) { record("execEvent(" + code + "," + text + ")"); }
    public static void terminateProcess() {
        terminated = true;
        record("terminateProcess()");
    }
    public static void open_agreement() { record("open_agreement()"); }
    public static int get_network() {
        record("get_network()");
        return network;
    }

    /** The share result, delivered on the GL thread. */
    public static native void wxShareResult(int code);
}
