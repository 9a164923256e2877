package engine;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * The engine's Java utility class: hands the library its paths, records and lifecycle events, and
 * opens and closes the soft keyboard for the library (on the desktop the calls are recorded).
 */
public final class EngineHelper {
    private EngineHelper() {}

    private static final List<String> keyboardCalls = Collections.synchronizedList(new ArrayList<>());

    /** Called by the library when a text box takes the input method. */
    public static void openKeyboard() { keyboardCalls.add("open"); }

    /** Called by the library when the input method is left. */
    public static void closeKeyboard() { keyboardCalls.add("close"); }

    /** The keyboard calls so far, "open" or "close" each, in order. */
    public static List<String> keyboardCalls() {
        synchronized (keyboardCalls) {
            return new ArrayList<>(keyboardCalls);
        }
    }

    public static native void setPackageName(String name);
    public static native void setRomDataPath(String path);
    public static native void nativeSetExternalAssetPath(String path);
    public static native void nativeSetExternalPath(String path);
    public static native void nativeSetMacAddress(String text);
    public static native void nativeSetDeviceModel(String text);
    public static native void nativeSetDeviceInfo(Object info);
    public static native void nativeSetLocaleInfo(Object info);
    public static native void nativeSetAssetManager(Object manager);
    public static native void nativeOnStop();
    public static native void nativeOnStart();
    public static native void javaCallEvent(int a, int b, String s1, String s2, String s3);
}
