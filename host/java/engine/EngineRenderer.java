package engine;

/** The GL renderer's natives: init on a (new) GL surface, one frame, input and screenshots. */
public final class EngineRenderer {
    private EngineRenderer() {}

    public static native void nativeInit(int width, int height);
    /** Runs one frame; false once the director has ended. */
    public static native boolean nativeRender();
    /** Simulates the loss of the GL context: the next nativeInit rebuilds GL state. */
    public static native void nativeLoseContext();
    public static native void nativeTouchesBegin(int id, float x, float y);
    public static native void nativeTouchesMove(int id, float x, float y);
    public static native void nativeTouchesEnd(int id, float x, float y);
    public static native void nativeKeyDown(int keyCode);
    public static native void nativeOnPause();
    public static native void nativeOnResume();
    /** Writes the current frame as a PNG; false when it could not. */
    public static native boolean nativeScreenshot(String path);
    /** The frame interval the director asks for, in seconds. */
    public static native double nativeFrameInterval();
}
