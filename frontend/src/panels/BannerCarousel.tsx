// The banner slides with their dots and the two arrow strips. The carousel
// never advances by itself and cannot be dragged; it wraps at both ends.
import { Carousel } from "antd";
import type { CarouselRef } from "antd/es/carousel";
import { useRef } from "react";
import type { Banner } from "../bridge/contract";
import { useOpenExternal } from "./ExternalLink";

export function BannerCarousel({ banners }: { banners: readonly Banner[] }) {
  const carousel = useRef<CarouselRef>(null);
  const openExternal = useOpenExternal();
  const strips = banners.length >= 2;
  return (
    <div className="app-game-banner">
      <div className="app-game-banner-bgi">
        {banners.length > 0 && (
          <Carousel
            // A new number of banners starts again from the first slide.
            key={banners.length}
            ref={carousel}
            arrows={false}
            autoplay={false}
            draggable={false}
            swipe={false}
            infinite
            speed={500}
            dots
          >
            {banners.map((banner, index) => (
              <div key={index}>
                <img
                  className="app-game-banner-img"
                  src={banner.img}
                  alt=""
                  draggable={false}
                  onClick={() => {
                    if (banner.link) openExternal(banner.link);
                  }}
                />
              </div>
            ))}
          </Carousel>
        )}
      </div>
      {/* The frame lies over the pictures; images take no pointer, so clicks reach the slides. */}
      <img
        className="app-game-banner-mask"
        src="/assets/images/notice-mask.png"
        alt=""
        draggable={false}
      />
      {strips && (
        <>
          <ArrowStrip side="prev" onClick={() => carousel.current?.prev()} />
          <ArrowStrip side="next" onClick={() => carousel.current?.next()} />
        </>
      )}
    </div>
  );
}

/** One of the two strips that step the carousel; the click stays off the slide below. */
function ArrowStrip({ side, onClick }: { side: "prev" | "next"; onClick: () => void }) {
  return (
    <div
      className={`app-game-banner-${side}`}
      role="button"
      aria-label={side === "prev" ? "previous" : "next"}
      onClick={(event) => {
        event.stopPropagation();
        onClick();
      }}
    >
      <img src="/assets/images/notice-arrow.png" alt="" draggable={false} />
    </div>
  );
}
