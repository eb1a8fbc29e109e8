import "./Background.css";

export function Background() {
  return (
    <>
      <video
        className="app-background-movie"
        src="/assets/movies/spine.mp4"
        autoPlay
        muted
        loop
        playsInline
        preload="auto"
      />
      <div className="app-background-blur-mask" />
    </>
  );
}
