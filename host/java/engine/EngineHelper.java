package engine;

/** The engine's Java utility class: hands the library its paths, records and lifecycle events. */
public final class EngineHelper {
    private EngineHelper() {}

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
